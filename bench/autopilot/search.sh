#!/usr/bin/env bash
# The autopilot's whole search, as scripts/record-game runs it, timed from process start to
# exit: one search for each seed (default 1 to 5) in a copy of the data folder, so that the
# shipped recording is never touched. Prints each search's wall and CPU time and what it found,
# then the median wall time.
#   bench/autopilot/search.sh BUILD_DIR [SEED...]
# JOBS passes --jobs (default: the autopilot's own, one a core).
set -euo pipefail
build=$(realpath "${1:?usage: search.sh BUILD_DIR [SEED...]}")
shift
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3 4 5)
autopilot="$build/tools/autopilot/korvantide-autopilot"
[ -x "$autopilot" ] || { echo "search.sh: no $autopilot; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/data/." "$work/data"
jobs=()
[ -n "${JOBS:-}" ] && jobs=(--jobs "$JOBS")

times="$work/times"
: >"$times"
echo "| seed | wall s | CPU s | found |"
echo "|---|---|---|---|"
for seed in "${seeds[@]}"; do
    (cd "$work/data" && /usr/bin/time -f "%e %U %S" -o "$work/time" \
        "$autopilot" --out "$work/rec.json5" --summary "$work/sum.json5" --seed "$seed" "${jobs[@]}" \
        >"$work/out" 2>&1) || true
    read -r wall user sys <"$work/time"
    found=$(grep -E "^(found a game|no game)" "$work/out" | head -1)
    ending=$(grep -E "^end: " "$work/out" | head -1)
    echo "$wall" >>"$times"
    echo "| $seed | $wall | $(python3 -c "print(f'{$user + $sys:.2f}')") | ${found:-?}; ${ending:-no end} |"
done
python3 - "$times" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import statistics, sys
walls = [float(line) for line in open(sys.argv[1])]
print(f"\nmedian wall time {statistics.median(walls):.2f} s over {len(walls)} searches "
      f"(target: under 120 s); {sys.argv[2]} cores, load average {sys.argv[3]}")
PY
