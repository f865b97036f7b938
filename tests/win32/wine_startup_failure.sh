#!/usr/bin/env bash
# Start-up failures of the Windows program under Wine: without a display, and with a driver
# that offers no OpenGL 4.5, it writes one line (on stderr, since a console is there) and ends
# with status 1 at once; no dialog waits for a click.
# Usage: wine_startup_failure.sh PROGRAM DATA_DIR
set -uo pipefail
. "$(dirname "$0")/wine_common.sh"
program=$(realpath "$1") data=$2
[ -n "${DISPLAY:-}" ] || skip "no X display (DISPLAY is not set)"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

check() {  # NAME EXPECTED_TEXT ENV...
  local name=$1 expected=$2
  shift 2
  (cd "$data" && exec timeout 60 env "$@" "$wine64" "$program") >"$out" 2>&1
  local status=$?
  local lines
  lines=$(grep -c '' "$out")
  if [ $status -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "^korvantide: .*$expected" "$out"; then
    cat "$out"
    fail "$name: status $status and $lines lines, wanted status 1 and one line with '$expected'"
  fi
  echo "$name: $(cat "$out")"
}
check "no OpenGL 4.5" "OpenGL 4.5" MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330
check "no display" "window" -u DISPLAY
