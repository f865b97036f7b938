#!/usr/bin/env bash
# The timedemo of the Linux build against the Windows build's under Wine, side by side in one
# run: both at 1920 x 1080 on one Xvfb with llvmpipe, on the same data folder and recording,
# pinned to the same cores with llvmpipe told to use as many threads, alternated Linux, Wine,
# Linux, Wine... Prints each run's six lines (and its CPU time), the medians of each build and the ratio of their
# median frame times, and writes the table between the wine markers of bench/README.md.
#   bench/timedemo/wine.sh [--quick] [BUILD_DIR [WIN_BUILD_DIR [RECORDING]]]
# BUILD_DIR is the Linux build (default build), WIN_BUILD_DIR the cross build (default build-win,
# as scripts/windows makes it); the data folder is BUILD_DIR/data. RECORDING (a recording.json5)
# replaces the data folder's one in a copy of that folder; --quick plays only the first STEPS
# steps (default 1800) of the data folder's recording instead of all of it.
# CORES the cores both run on (default 6-9; llvmpipe gets one thread per core), RUNS the runs
# per build (default 3), DISPLAY_NUM the Xvfb display (default 92). The Wine prefix is
# WIN_BUILD_DIR/wine-bench (WINEPREFIX to choose another), made as scripts/windows makes its
# own; its server, and the Xvfb, run on CORES too.
set -euo pipefail
quick=""
if [ "${1:-}" = --quick ]; then quick=${STEPS:-1800}; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
winbuild=$(realpath "${2:-$root/build-win}")
recording=${3:-}
readme="$here/../README.md"
display=":${DISPLAY_NUM:-92}"
cores=${CORES:-6-9}
runs=${RUNS:-3}
linux_demo="$build/tools/timedemo/korvantide-timedemo"
windows_demo="$winbuild/tools/timedemo/korvantide-timedemo.exe"
[ -x "$linux_demo" ] || { echo "wine.sh: no $linux_demo; build first" >&2; exit 1; }
[ -f "$windows_demo" ] || { echo "wine.sh: no $windows_demo; run scripts/windows first" >&2; exit 1; }
[ -z "$recording" ] || [ -z "$quick" ] || { echo "wine.sh: --quick or RECORDING, not both" >&2; exit 1; }

# llvmpipe's threads, one per core of the set.
threads=$(taskset -c "$cores" python3 -c "import os; print(len(os.sched_getaffinity(0)))")

export WINEPREFIX=${WINEPREFIX:-$winbuild/wine-bench} WINEDEBUG=-all WINEARCH=win64
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine64" ] || { echo "wine.sh: no $wine64; apt-get install wine64" >&2; exit 1; }

. "$here/lib.sh"
work=$(mktemp -d)
xvfb=""
cleanup() {
    set +e
    "$wineserver" -k >/dev/null 2>&1
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$display" 1920x1080 "$work" taskset -c "$cores"

# The prefix as scripts/windows makes it. Its server is started here, on the cores of the runs,
# and kept running across them, so that no run pays for its start; background processes get
# /dev/null, never a pipe (they would hold it open).
mkdir -p "$WINEPREFIX"
"$wineserver" -k >/dev/null 2>&1 || true
taskset -c "$cores" "$wineserver" -p >/dev/null 2>&1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    taskset -c "$cores" "$wine64" wineboot -i >/dev/null 2>&1
    taskset -c "$cores" "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
fi

data="$build/data"
if [ -n "$recording" ] || [ -n "$quick" ]; then
    cp -r "$build/data/." "$work/data"
    data="$work/data"
    if [ -n "$recording" ]; then
        cp "$recording" "$data/recording.json5"
    else
        # The entries before step STEPS and an empty one at it, so that the game runs to it.
        python3 - "$build/data/recording.json5" "$data/recording.json5" "$quick" <<'PY'
import json, sys
source, target, steps = sys.argv[1], sys.argv[2], int(sys.argv[3])
entries = [e for e in json.load(open(source)) if e["frame"] < steps]
entries.append({"frame": steps, "newKeyStates": []})
json.dump(entries, open(target, "w"), indent=1)
PY
    fi
fi

# One run: the timedemo's six lines, in the data folder, on the cores, and a seventh, the CPU
# time (user and system, all threads) the process took; Wine's server is not counted.
run_once() {
    (cd "$data" && env DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS="$threads" \
        taskset -c "$cores" python3 -c '
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:]).returncode
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"cpu_s: {usage.ru_utime + usage.ru_stime:.3f}", flush=True)
sys.exit(status)' "$@")
}

results="$work/results"
: >"$results"
for i in $(seq "$runs"); do
    for build_name in linux wine; do
        if [ "$build_name" = linux ]; then
            out=$(run_once "$linux_demo") || { echo "wine.sh: the Linux timedemo failed" >&2; exit 1; }
        else
            out=$(run_once "$wine64" "$windows_demo") || { echo "wine.sh: the Windows timedemo failed" >&2; exit 1; }
        fi
        out=$(printf '%s\n' "$out" | tr -d '\r' | grep -E '^[a-z_0-9]+: ')
        echo "$build_name run $i:"
        printf '%s\n' "$out" | sed 's/^/  /'
        echo "$build_name $(printf '%s\n' "$out" | tr '\n' ' ')" >>"$results"
    done
done

steps_note="the shipped recording"
[ -n "$quick" ] && steps_note="the shipped recording's first $quick steps"
[ -n "$recording" ] && steps_note="$(basename "$recording")"
table=$(python3 - "$results" "$cores" "$threads" "$steps_note" "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$("$wine64" --version 2>/dev/null || echo Wine)" <<'PY'
import statistics, sys
path, cores, threads, recording, load, wine = sys.argv[1:7]
rows = {}
for line in open(path):
    parts = line.split()
    values = {parts[i].rstrip(':'): float(parts[i + 1]) for i in range(1, len(parts) - 1, 2)}
    values["mean_ms"] = 1000.0 * values["wall_s"] / max(values["frames"], 1.0)
    values["cpu_ms"] = 1000.0 * values["cpu_s"] / max(values["frames"], 1.0)
    rows.setdefault(parts[0], []).append(values)
names = {"linux": "Linux build", "wine": f"Windows build under {wine}"}
med = lambda key, k: statistics.median(v[k] for v in rows[key])
print(f"{recording}, cores {cores}, LP_NUM_THREADS={threads}, alternated, {len(rows['linux'])} runs each")
print()
print("| build | frames | fps (each run) | median fps | median frame ms | mean frame ms | p95 ms | p99 ms | CPU ms per frame |")
print("|---|---|---|---|---|---|---|---|---|")
for key in ("linux", "wine"):
    r = rows[key]
    frames = sorted({int(v["frames"]) for v in r})
    fps = ", ".join(f"{v['fps']:.1f}" for v in r)
    print(f"| {names[key]} | {', '.join(map(str, frames))} | {fps} | {med(key, 'fps'):.1f} | "
          f"{med(key, 'median_ms'):.2f} | {med(key, 'mean_ms'):.2f} | {med(key, 'p95_ms'):.2f} | {med(key, 'p99_ms'):.2f} | "
          f"{med(key, 'cpu_ms'):.2f} |")
ratio = med("wine", "median_ms") / med("linux", "median_ms")
mean_ratio = med("wine", "mean_ms") / med("linux", "mean_ms")
cpu_ratio = med("wine", "cpu_ms") / med("linux", "cpu_ms")
verdict = "met" if ratio <= 1.3 else "NOT MET"
print()
print(f"Ratio of the median frame times, Wine to Linux: {ratio:.3f} (target <= 1.3: {verdict}); "
      f"of the mean frame times: {mean_ratio:.3f}; of the CPU time per frame: {cpu_ratio:.3f}.")
if len({int(v["frames"]) for rs in rows.values() for v in rs}) != 1:
    print("The builds presented different numbers of frames: the replays differ.")
print(f"Load average at the end: {load}.")
PY
)
echo
echo "$table"
write_readme_section "$readme" wine "$table"
