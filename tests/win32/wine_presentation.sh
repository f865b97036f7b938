#!/usr/bin/env bash
# The Windows program under Wine on the X display in $DISPLAY: it opens its window, draws the
# presentation (screenshots are taken and must show a picture, not one colour), and ends with
# status 0, by Escape after SECONDS, or at its own end of the presentation when SECONDS is 0.
# Usage: wine_presentation.sh PROGRAM DATA_DIR SHOTS_DIR SECONDS
set -uo pipefail
. "$(dirname "$0")/wine_common.sh"
program=$(realpath "$1") data=$2 shots=$(realpath -m "$3") seconds=$4
[ -n "${DISPLAY:-}" ] || skip "no X display (DISPLAY is not set)"
command -v xdotool >/dev/null || skip "xdotool is not installed"
command -v import >/dev/null || skip "import (imagemagick) is not installed"
mkdir -p "$shots"
rm -f "$shots"/*.png
log=$(mktemp)
trap 'rm -f "$log"' EXIT

(cd "$data" && exec "$wine64" "$program") >"$log" 2>&1 &
pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^KORVANTIDE$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$log"; wait "$pid"; fail "no window appeared (status $?)"; }

# A shot every few seconds while the program runs. A short run looks from SECONDS on, every two
# seconds, for its first shot with a picture (Wine's start and the loading can take much longer
# on a loaded machine), keeps that one and ends the run by Escape; after a minute without a
# picture it keeps the last blank shot, which fails below.
shot() { import -display "$DISPLAY" -window root "$shots/$(printf '%03d' "$1")s.png" 2>/dev/null; }
spread() { convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0; }
has_picture() { awk -v s="$(spread "$1")" 'BEGIN { exit !(s > 0.05) }'; }
elapsed=0
if [ "$seconds" -gt 0 ]; then
  sleep "$seconds"
  elapsed=$seconds
  while :; do
    shot $elapsed
    png="$shots/$(printf '%03d' $elapsed)s.png"
    [ -f "$png" ] && has_picture "$png" && break
    [ $elapsed -ge 60 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 2
    [ -f "$png" ] && rm -f "$png"
    elapsed=$((elapsed + 2))
  done
  echo "a picture after ${elapsed} s"
  xdotool key Escape
else
  while kill -0 "$pid" 2>/dev/null && [ $elapsed -lt 300 ]; do
    sleep 4
    elapsed=$((elapsed + 4))
    kill -0 "$pid" 2>/dev/null && shot $elapsed
  done
fi
# The program ends within seconds of Escape (or of its credits).
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  fail "the program did not end"
fi
wait "$pid"
status=$?
cat "$log"
[ "$status" -eq 0 ] || fail "exit status $status"
count=0
for png in "$shots"/*.png; do
  [ -f "$png" ] || continue
  count=$((count + 1))
  # One colour (a black or clear-coloured screen) has no spread of values.
  has_picture "$png" || fail "$png shows no picture (spread $(spread "$png"))"
done
[ $count -gt 0 ] || fail "no screenshot was taken"
echo "status 0, $count screenshots in $shots"
