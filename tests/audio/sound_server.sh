#!/usr/bin/env bash
# A private PulseAudio server with one null sink ("korvantide", float 48 kHz stereo), whose
# monitor source a recorder can read. Runs as root too (the warning pulseaudio prints then is
# harmless) and touches nothing outside DIR: its socket is DIR/native, its state lives in DIR.
#   sound_server.sh start DIR   exit 0 once the server answers, 1 with a reason when it cannot start
#   sound_server.sh stop DIR
# Clients reach it with PULSE_SERVER=unix:DIR/native; ALSA "default" then leads to it through
# the pulse plugin (libasound2-plugins).
set -uo pipefail
action=${1:-}
dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
export XDG_RUNTIME_DIR="$dir" HOME="$dir" PULSE_SERVER="unix:$dir/native"

case "$action" in
start)
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed"; exit 1; }
  command -v pactl >/dev/null || { echo "pactl (pulseaudio-utils) is not installed"; exit 1; }
  mkdir -p "$dir"
  # Real-time scheduling for the server when it is granted (as on a desktop, where rtkit grants
  # it), so that other work on the machine does not starve it; otherwise it runs as is. The
  # server keeps it for its sink's I/O thread only (round-robin, priority 5): its main thread,
  # which takes in the clients' data and passes the sink's requests on, runs in the ordinary
  # class at nice -11, as on a desktop; the server has no setting that makes it real-time. In
  # a session of its own (setsid), as a desktop's service is, that nice level weighs only
  # against the server's own threads where the kernel groups processes by session.
  rt=()
  chrt -r 5 true 2>/dev/null && rt=(chrt -r 5)
  setsid "${rt[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=yes \
    --log-target="file:$dir/pulse.log" \
    -L "module-null-sink sink_name=korvantide format=float32le rate=48000 channels=2" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    </dev/null >"$dir/pulse.out" 2>&1 &
  echo $! >"$dir/pulse.pid"
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && exit 0
    kill -0 "$(cat "$dir/pulse.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "pulseaudio did not start: $(tail -n 3 "$dir/pulse.log" "$dir/pulse.out" 2>/dev/null | tr '\n' ' ')"
  kill "$(cat "$dir/pulse.pid")" 2>/dev/null
  exit 1
  ;;
stop)
  [ -f "$dir/pulse.pid" ] || exit 0
  pid=$(cat "$dir/pulse.pid")
  kill "$pid" 2>/dev/null
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  exit 0
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2; exit 2
  ;;
esac
