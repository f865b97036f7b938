#!/usr/bin/env bash
# The real audio path under load: a private PulseAudio server with a null sink, the game's
# output (ALSA "default", the ring, the audio thread, feedMusic per 1/60 s step) playing the
# game track, with a (silent) sound effect asked for every half second, while one busy loop per
# core keeps every core occupied, and a recording of the sink's monitor that is then checked
# frame for frame against the track: no underrun, no gap; each gap found is printed with its
# place and kind (silence put in, music left out or played again). The player prints how soon
# a change of track and an effect are heard, how far the device's queue grew, every silence our
# side handed over, and every long wait or feed with what each thread of the audio path waited
# for a processor meanwhile. BUSY_LOOPS=N sets the busy loops (0: a quiet machine; the cores
# are those the script may use, so `taskset -c 0-9` keeps it to ten). SERVER_STALL_MS=N stops
# the sound server for N ms every ten seconds of the music (SIGSTOP, then SIGCONT), as a loaded
# machine does now and then, so that an underrun and what it costs can be had at will.
# SERVER_MAIN_STALL_MS=N keeps only the server's main thread (an ordinary thread, the one that
# takes in the clients' data) from running for N ms every ten seconds, as busy ordinary work
# does, while its real-time sink thread plays on: the main thread is moved to the last of the
# script's cores, where a real-time busy loop of the lowest priority runs for N ms (the sink
# thread is kept off that core; our audio thread's priority is higher). Not run in CI (it takes
# SECONDS plus a few).
#   bench/audio/play_under_stress.sh [BUILD_DIR] [SECONDS]   (defaults: build, 300)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-300}
player="$build/bench/audio/korvantide-play-music"
checker="$build/bench/audio/korvantide-check-recording"
for tool in "$player" "$checker"; do
  [ -x "$tool" ] || { echo "build it first: ninja -C $build $(basename "$tool")" >&2; exit 1; }
done
track="$build/data/zombiegame.mp3"
[ -f "$track" ] || track="$root/tests/fixtures/audio/music_mono48k.mp3"
server="$root/tests/audio/sound_server.sh"
dir=$(mktemp -d /tmp/korvantide-stress-XXXXXX)
hogs=()
recorder=""
staller=""
cleanup() {
  [ -n "$staller" ] && kill "$staller" 2>/dev/null
  [ -f "$dir/pulse.pid" ] && kill -CONT "$(cat "$dir/pulse.pid")" 2>/dev/null
  [ ${#hogs[@]} -gt 0 ] && kill "${hogs[@]}" 2>/dev/null
  [ -n "$recorder" ] && kill -INT "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
  bash "$server" stop "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT

bash "$server" start "$dir" || exit 1
export PULSE_SERVER="unix:$dir/native"
# The recorder asks for a short latency: that keeps the null sink rendering in short blocks, as a
# sound card plays on in real time. Asking for none lets the sink render two seconds ahead
# whenever no stream plays into it, so that a stream set up anew after an underrun would be
# heard two seconds late.
parecord --device=korvantide.monitor --rate=48000 --channels=2 --format=float32le \
  --latency-msec=10 --file-format=wav "$dir/recorded.wav" &
recorder=$!
cores=$(nproc)
loops=${BUSY_LOOPS:-$cores}
for _ in $(seq "$loops"); do
  bash -c 'while :; do :; done' &
  hogs+=($!)
done
echo "playing $track for $seconds s with $loops busy loops ($cores cores)"
stall=${SERVER_STALL_MS:-0}
main_stall=${SERVER_MAIN_STALL_MS:-0}
if [ "$main_stall" -gt 0 ]; then
  server_pid=$(cat "$dir/pulse.pid")
  allowed=$(taskset -pc $$ | sed 's/.*: //')
  last=$(python3 -c "import os; print(max(os.sched_getaffinity(0)))")
  others=$(python3 -c "
import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c != $last))")
  # The sink's thread (every thread but the main one) stays off the stalled core.
  for task in /proc/"$server_pid"/task/*; do
    tid=$(basename "$task")
    [ "$tid" != "$server_pid" ] && taskset -pc "$others" "$tid" >/dev/null
  done
  (
    sleep 7.5
    while :; do
      taskset -pc "$last" "$server_pid" >/dev/null
      # The loop ends itself: a timer of an ordinary process would not run on that core either.
      taskset -c "$last" chrt -f 1 bash -c 'end=$(( ${EPOCHREALTIME/./} + $1 * 1000 ))
        while (( ${EPOCHREALTIME/./} < end )); do :; done' hog "$main_stall"
      taskset -pc "$allowed" "$server_pid" >/dev/null
      echo "the sound server's main thread kept from running for $main_stall ms" >&2
      sleep 10
    done
  ) &
  staller=$!
fi
if [ "$stall" -gt 0 ]; then
  # The music starts 2.5 s after the player; the first stop comes 5 s into it.
  server_pid=$(cat "$dir/pulse.pid")
  pause=$(printf '0.%03d' "$stall")
  [ "$stall" -ge 1000 ] && pause=$((stall / 1000))
  (
    sleep 7.5
    while :; do
      kill -STOP "$server_pid"; sleep "$pause"; kill -CONT "$server_pid"
      echo "the sound server stopped for $stall ms" >&2
      sleep 10
    done
  ) &
  staller=$!
fi
# The player explains each long wait by what the sound server's and the recorder's threads
# waited for a processor meanwhile.
KORVANTIDE_WATCH_PIDS="$(cat "$dir/pulse.pid"),$recorder" "$player" "$track" "$seconds"
played=$?
[ -n "$staller" ] && kill "$staller" 2>/dev/null && kill -CONT "$server_pid" 2>/dev/null
staller=""
[ ${#hogs[@]} -gt 0 ] && kill "${hogs[@]}" 2>/dev/null
hogs=()
sleep 0.5
kill -INT "$recorder"
wait "$recorder" 2>/dev/null
recorder=""
"$checker" "$track" "$dir/recorded.wav"
checked=$?
[ $played -eq 0 ] && [ $checked -eq 0 ] && echo "result: no underrun, no gap" || echo "result: FAILED"
[ $played -eq 0 ] && [ $checked -eq 0 ]
