#!/usr/bin/env bash
# The timedemo at 1920 x 1080 under its own Xvfb with llvmpipe: five runs with all cores, then
# five pinned to two cores with llvmpipe told to use two threads. Prints each run's figures and
# the medians, and writes the table between the timedemo markers of bench/README.md.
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

work=$(mktemp -d)
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

data="$build/data"
if [ -n "$recording" ]; then
    cp -r "$build/data/." "$work/data"
    cp "$recording" "$work/data/recording.json5"
    data="$work/data"
fi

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
python3 - "$readme" "$table" <<'PY'
import sys
path, table = sys.argv[1], sys.argv[2]
text = open(path).read()
begin, end = "<!-- timedemo:begin -->", "<!-- timedemo:end -->"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    open(path, "w").write(head + begin + "\n" + table + "\n" + end + tail)
PY
