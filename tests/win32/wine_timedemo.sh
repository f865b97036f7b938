#!/usr/bin/env bash
# The Windows timedemo under Wine on the X display in $DISPLAY, with the data folder's recording
# cut to its first STEPS steps: it must play them all (one picture per step and one for the
# game's first pass), print its six figures and end with status 0.
# Usage: wine_timedemo.sh PROGRAM DATA_DIR [STEPS]
set -uo pipefail
. "$(dirname "$0")/wine_common.sh"
program=$(realpath "$1") data=$(realpath "$2") steps=${3:-60}
[ -n "${DISPLAY:-}" ] || skip "no X display (DISPLAY is not set)"
command -v python3 >/dev/null || skip "python3 is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The data folder's files by link, but a recording of our own.
for entry in "$data"/*; do
  [ "$(basename "$entry")" = recording.json5 ] || ln -s "$entry" "$work/"
done
python3 - "$data/recording.json5" "$work/recording.json5" "$steps" <<'PY' || fail "cannot cut the recording"
import json, sys
source, target, steps = sys.argv[1], sys.argv[2], int(sys.argv[3])
entries = [e for e in json.load(open(source)) if e["frame"] < steps]
entries.append({"frame": steps, "newKeyStates": []})
json.dump(entries, open(target, "w"))
PY

(cd "$work" && exec "$wine64" "$program") >"$work/out" 2>"$work/err"
status=$?
tr -d '\r' <"$work/out" >"$work/lines"
cat "$work/lines"
[ "$status" -eq 0 ] || { cat "$work/err"; fail "status $status"; }
for name in frames wall_s median_ms p95_ms p99_ms fps; do
  grep -Eq "^$name: [0-9.]+$" "$work/lines" || fail "no line '$name: NUMBER'"
done
frames=$(sed -n 's/^frames: //p' "$work/lines")
[ "$frames" = $((steps + 1)) ] || fail "$frames pictures for $steps steps"
echo "passed: $frames pictures"
