#!/usr/bin/env bash
# Decoding both music tracks with the game's decoder against the mpg123 command-line decoder,
# whole process against whole process (each decodes both tracks in one process), side by side
# in one run (interleaved repetitions), and the ratio of their median times.
# Takes the data folder's intro.mp3 and zombiegame.mp3 when they exist; otherwise encodes
# stand-ins of similar length (48 kHz mono, as the game's music is authored) with sox and lame.
#   bench/audio/compare_decode.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench="$build/bench/audio/bench_audio_decode"
[ -x "$bench" ] || { echo "build bench_audio_decode first: ninja -C $build bench_audio_decode" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tracks=("$build/data/intro.mp3" "$build/data/zombiegame.mp3")
if [ ! -f "${tracks[0]}" ] || [ ! -f "${tracks[1]}" ]; then
  echo "no tracks in $build/data: encoding stand-ins" >&2
  sox -n -r 48000 -c 1 -b 16 "$work/a.wav" synth 40 sine 110-1760 synth 40 sine amod 3 gain -6
  sox -n -r 48000 -c 1 -b 16 "$work/b.wav" synth 84 pinknoise synth 84 sine amod 2 gain -9
  lame --quiet --noreplaygain -V 2 -m m "$work/a.wav" "$work/intro.mp3"
  lame --quiet --noreplaygain -V 2 -m m "$work/b.wav" "$work/zombiegame.mp3"
  tracks=("$work/intro.mp3" "$work/zombiegame.mp3")
fi
echo "tracks: ${tracks[*]}"
"$bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json "${tracks[@]}" >/dev/null
python3 - "$work/result.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
ours, theirs = median["decodeTracks/real_time"], median["mpg123CommandLine/real_time"]
ratio = ours / theirs
print(f"decodeMp3 both tracks, one process: {ours:.1f} ms   mpg123 command line, one process: {theirs:.1f} ms   (medians of 10)")
print(f"ratio {ratio:.3f} (target at most 1.1): {'met' if ratio <= 1.1 else 'NOT met'}")
PY
