#!/usr/bin/env bash
# The Debian package as a player gets it: made by CPack from the built tree, installed with
# dpkg, started through the launcher on the PATH from another folder under a private Xvfb,
# ended with Escape after a few seconds (status 0, nothing reported missing), and removed by
# `dpkg -r` without leaving a file behind.
# Usage: test_package.sh BUILD_DIR. Exit 77 (skipped, one line) where it cannot run.
set -euo pipefail
build=$(cd "${1:?usage: test_package.sh BUILD_DIR}" && pwd)
skip() { echo "package test skipped: $*"; exit 77; }

command -v dpkg >/dev/null || skip "no dpkg on this machine"
for tool in cpack Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
as_root=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root (or sudo without a password)"
  as_root="sudo -n"
fi
if dpkg-query -W -f='${Status}' korvantide 2>/dev/null | grep -q "ok installed"; then
  skip "a korvantide package is installed already; this test leaves it alone"
fi

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
installed=0
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  [ "$installed" -eq 1 ] && $as_root dpkg -r korvantide >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# dpkg takes a lock; another installation on the machine may hold it for a while.
dpkg_retrying() {
  local tries=0
  until $as_root dpkg "$@" >"$work/dpkg.log" 2>&1; do
    grep -qi "lock" "$work/dpkg.log" && [ $((tries += 1)) -lt 30 ] || { cat "$work/dpkg.log" >&2; return 1; }
    sleep 1
  done
}

# The package, from what is built already (CPack only installs it into its staging folder).
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/package/korvantide_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no korvantide_*.deb"
dpkg_retrying -i "$deb" || fail "dpkg -i $deb"
installed=1

launcher=$(command -v korvantide) || fail "no korvantide launcher on the PATH"
prefix=$(dirname "$(dirname "$launcher")")
for file in lib/korvantide/korvantide share/korvantide/scene.json5 share/korvantide/recording.json5 \
            share/korvantide/intro.mp3 share/korvantide/AssetsCompressed/Font/A.dds \
            share/applications/korvantide.desktop share/icons/hicolor/scalable/apps/korvantide.svg; do
  [ -e "$prefix/$file" ] || fail "the package lacks $prefix/$file"
done
dpkg-query -W -f='${Depends}' korvantide | grep -q libsdl2 || fail "the package declares no dependency on SDL2"

# A display of its own, so that Escape reaches this game and nothing else (from :79 down, while
# the test that kills its X server counts up from :77).
display=""
for n in 79 78 77 $(seq 140 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1

# Started from a folder that holds no data: the launcher must find the data itself.
(cd / && exec "$launcher") 2>"$work/stderr.log" &
game_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^KORVANTIDE$' | head -n 1) ||
  fail "no KORVANTIDE window appeared; stderr: $(cat "$work/stderr.log")"
sleep 3
kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself; stderr: $(cat "$work/stderr.log")"
xdotool windowfocus --sync "$window" key Escape
status=0
for _ in $(seq 200); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "Escape did not end the game within 20 s"
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the game ended with status $status; stderr: $(cat "$work/stderr.log")"
# The only line a complete installation may print here: that no sound card opened.
if grep -v "no sound device" "$work/stderr.log" | grep -q .; then
  fail "the installed game reported problems: $(cat "$work/stderr.log")"
fi

dpkg_retrying -r korvantide || fail "dpkg -r korvantide"
installed=0
dpkg-query -W -f='${Status}' korvantide 2>/dev/null | grep -q "ok installed" && fail "still installed after dpkg -r"
for path in "$launcher" "$prefix/lib/korvantide" "$prefix/share/korvantide" \
            "$prefix/share/applications/korvantide.desktop" "$prefix/share/icons/hicolor/scalable/apps/korvantide.svg"; do
  [ -e "$path" ] && fail "dpkg -r left $path behind"
done
echo "package test passed: $(basename "$deb") installed, played, ended by Escape and removed"
