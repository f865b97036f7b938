#!/usr/bin/env bash
# The presentation's pacing where presenting does not wait for the display (Xvfb): the real
# program (pacing_probe, with the intro skipped) on the menu and for GAME_SECONDS of the recorded
# game. For each, prints the CPU the whole process used (in cores: CPU seconds per second, all
# threads), the pictures and steps per second, and the share of steps that got a picture of
# their own (presents that followed at least one new step, per step).
#   bench/timedemo/pacing.sh BUILD_DIR [RECORDING]
# RECORDING (a recording.json5) replaces the data folder's one in a copy of that folder.
# DISPLAY_NUM picks the Xvfb display (default 90), SIZE its screen (default 1920x1080),
# GAME_SECONDS how long the game is watched (default 40).
set -euo pipefail
build=$(realpath "${1:?usage: pacing.sh BUILD_DIR [RECORDING]}")
recording=${2:-}
display=":${DISPLAY_NUM:-90}"
size=${SIZE:-1920x1080}
probe="$build/bench/timedemo/pacing_probe"
[ -x "$probe" ] || { echo "pacing.sh: no $probe; build first" >&2; exit 1; }

. "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
xvfb=""
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb "$display" "$size" "$work"
data=$(data_folder "$build" "$recording" "$work")

(cd "$data" && env DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 PACING_GAME_SECONDS="${GAME_SECONDS:-40}" \
    timeout 300 "$probe") >"$work/samples" 2>"$work/stderr" || true

python3 - "$work/samples" "$size" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import sys
samples = [line.split() for line in open(sys.argv[1]) if len(line.split()) == 6]
names = {0: "menu", 1: "game"}
print(f"screen {sys.argv[2]}, load average {sys.argv[3]}")
print("| screen | seconds | CPU (cores) | pictures/s | steps/s | steps with a picture of their own |")
print("|---|---|---|---|---|---|")
for screen in (0, 1):
    phase = [[float(v) for v in s] for s in samples if int(s[5]) == screen]
    # The first sample of a phase may straddle the switch; measure from the second on.
    if len(phase) < 3:
        print(f"| {names[screen]} | too short | | | | |")
        continue
    a, b = phase[1], phase[-1]
    dt = b[0] - a[0]
    steps = b[3] - a[3]
    share = (b[4] - a[4]) / steps if steps else 0.0
    print(f"| {names[screen]} | {dt:.1f} | {(b[1] - a[1]) / dt:.2f} | {(b[2] - a[2]) / dt:.1f} | "
          f"{steps / dt:.1f} | {100 * share:.1f} % |")
PY
