#!/usr/bin/env bash
# The Windows sound path under Wine: a private PulseAudio server with a null sink (Wine's
# PulseAudio driver leads the audio engine to it), the music played through the audio engine
# as the game feeds it, recorded from the sink's monitor and compared frame for frame with the
# track as Media Foundation decodes it. Skips when no sound server can be started here.
# Usage: wine_sound_path.sh PLAYER TRACK
set -uo pipefail
. "$(dirname "$0")/wine_common.sh"
player=$1 track=$2
server="$(dirname "$0")/../audio/sound_server.sh"
command -v parecord >/dev/null || skip "parecord (pulseaudio-utils) is not installed"
dir=$(mktemp -d /tmp/korvantide-wine-audio-XXXXXX)
recorder=""
cleanup() {
  [ -n "$recorder" ] && kill -INT "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
  bash "$server" stop "$dir" >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT
said=$(bash "$server" start "$dir") || skip "no sound server could be started: $said"
export PULSE_SERVER="unix:$dir/native"

parecord --device=korvantide.monitor --rate=48000 --channels=2 --format=float32le --file-format=wav \
  "$dir/recorded.wav" &
recorder=$!
# On Windows the audio thread joins the "Pro Audio" class; Wine's is a stub, so the player runs
# in the real-time class when it is granted, as the Linux build's audio thread does.
rt=()
chrt -r 5 true 2>/dev/null && rt=(chrt -r 5)
"${rt[@]}" "$wine64" "$player" play "$track" || fail "playing through the audio engine failed"
sleep 0.3
kill -INT "$recorder"
wait "$recorder" 2>/dev/null
recorder=""
"$wine64" "$player" compare "$dir/recorded.wav" "$track" || fail "the recording is not the music, whole"
