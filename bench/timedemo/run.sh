#!/usr/bin/env bash
# The timedemo at 1920 x 1080 under its own Xvfb with llvmpipe: five runs with all cores, then
# five pinned to two cores with llvmpipe told to use two threads (the X server kept off them).
# Prints each run's figures and the medians, and writes the table between the timedemo markers
# of bench/README.md.
#   bench/timedemo/run.sh BUILD_DIR [RECORDING]
# RECORDING (a recording.json5) replaces the data folder's one in a copy of that folder.
# DISPLAY_NUM picks the Xvfb display (default 90); RUNS the runs per setting (default 5).
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD_DIR [RECORDING]}")
recording=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../README.md"
display=":${DISPLAY_NUM:-90}"
runs=${RUNS:-5}
demo="$build/tools/timedemo/korvantide-timedemo"
[ -x "$demo" ] || { echo "run.sh: no $demo; build first" >&2; exit 1; }

. "$here/lib.sh"
work=$(mktemp -d)
xvfb=""
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
# The X server stays off the two cores that the pinned runs use, as a display server runs
# beside a game, not on its cores.
xcores=()
cores=$(nproc)
[ "$cores" -gt 2 ] && xcores=(taskset -c "2-$((cores - 1))")
start_xvfb "$display" 1920x1080 "$work" "${xcores[@]}"
data=$(data_folder "$build" "$recording" "$work")

# One run: the timedemo's six lines as "name value" pairs on one line.
run_once() {
    (cd "$data" && env DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 "$@" "$demo") | tr '\n' ' '
}

results="$work/results"
: >"$results"
for setting in all two; do
    for i in $(seq "$runs"); do
        if [ "$setting" = all ]; then
            line=$(run_once)
        else
            line=$(run_once env LP_NUM_THREADS=2 taskset -c 0,1)
        fi
        echo "$setting $line" | tee -a "$results"
    done
done

table=$(python3 - "$results" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    setting, pairs = parts[0], parts[1:]
    values = {pairs[i].rstrip(':'): float(pairs[i + 1]) for i in range(0, len(pairs) - 1, 2)}
    rows.setdefault(setting, []).append(values)
names = {"all": f"all {sys.argv[2]} cores", "two": "2 cores, LP_NUM_THREADS=2"}
print("| setting | runs | frames | fps (each run) | median fps | median frame ms | p95 ms | p99 ms |")
print("|---|---|---|---|---|---|---|---|")
for key in ("all", "two"):
    r = rows.get(key, [])
    if not r: continue
    med = lambda k: statistics.median(v[k] for v in r)
    fps = ", ".join(f"{v['fps']:.1f}" for v in r)
    print(f"| {names[key]} | {len(r)} | {int(r[0]['frames'])} | {fps} | {med('fps'):.1f} | {med('median_ms'):.2f} | {med('p95_ms'):.2f} | {med('p99_ms'):.2f} |")
print(f"\nLoad average before the runs' end: {sys.argv[3]}.")
PY
)
echo "$table"
write_readme_section "$readme" timedemo "$table"
