#!/usr/bin/env bash
# Start-up benchmark on a private X server at 1920x1080, twice: with a window manager (openbox,
# as on a desktop: SDL's switch to full screen waits for the window manager's answer) and on the
# bare server (as in CI). Each time bench_startup starts the real program again and again and
# decodes the two tracks alone in between.
# Usage: bench/startup/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-9}
cmake --build "$build" --target bench_startup data >/dev/null
display=":$((RANDOM % 50 + 200))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids=($!)
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
sleep 1
measure() {
  DISPLAY=$display "$build/bench/startup/bench_startup" "$runs" 2> >(grep -v '^korvantide:' >&2)
}
if command -v openbox >/dev/null; then
  DISPLAY=$display openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  echo "== with a window manager (openbox)"
  measure
  kill "$wm"
  wait "$wm" 2>/dev/null || true
  sleep 0.5
else
  echo "bench/startup/run.sh: openbox is not installed (apt-get install openbox); measuring only without a window manager" >&2
fi
echo "== without a window manager"
measure
