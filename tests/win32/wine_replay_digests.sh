#!/usr/bin/env bash
# The recorded game replayed by both builds: the Linux and the Windows lab tool print the
# world digest after every step of the shipped recording ("step N HEX16") and the closing
# summary, and every line must be equal: the simulation computes the same bits on both systems.
# Skips only when there is no Linux lab tool to compare with.
# Usage: wine_replay_digests.sh LINUX_LAB WINDOWS_LAB DATA_DIR [VERB ARGS...]
#   (default: play --trace recording.json5)
set -uo pipefail
. "$(dirname "$0")/wine_common.sh"
linux=$1 windows=$2 data=$3
shift 3
[ $# -gt 0 ] || set -- play --trace recording.json5
[ -x "$linux" ] || skip "no Linux lab tool at $linux"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$data" && "$linux" "$@") >"$dir/linux.txt" 2>"$dir/linux.err"
status=$?
if [ $status -ne 0 ]; then
  cat "$dir/linux.err"
  fail "the Linux lab tool failed with status $status"
fi
(cd "$data" && "$wine64" "$windows" "$@") >"$dir/windows.raw" 2>"$dir/windows.err"
status=$?
[ $status -eq 0 ] || { cat "$dir/windows.err"; fail "the Windows lab tool failed with status $status"; }
tr -d '\r' <"$dir/windows.raw" >"$dir/windows.txt"
lines=$(grep -c '' "$dir/linux.txt")
steps=$(grep -c '^step [0-9]* [0-9a-f]\{16\}$' "$dir/linux.txt")
[ "$steps" -gt 0 ] || fail "the Linux lab tool printed no trace"
if ! cmp -s "$dir/linux.txt" "$dir/windows.txt"; then
  first=$(diff "$dir/linux.txt" "$dir/windows.txt" | head -n 1)
  echo "first difference ($first):"
  diff "$dir/linux.txt" "$dir/windows.txt" | head -n 6
  fail "the two builds' traces differ"
fi
echo "$lines lines equal: $steps steps' digests, then $(tail -n 1 "$dir/linux.txt")"
