#!/usr/bin/env bash
# Makes the 60-minute source of the audio extraction benchmark:
#   make-audio-bench-media.sh <output.mp4>
# One minute of recorded speech (pocketsphinx-testdata) as 48 kHz stereo AAC at 128 kbit/s with
# a small 30 fps H.264 picture, repeated 60 times without re-encoding (a few seconds' work).
set -euo pipefail
target=${1:?usage: make-audio-bench-media.sh <output.mp4>}
[ -s "$target" ] && exit 0
dir=$(dirname "$target")
mkdir -p "$dir"
speech=/usr/share/pocketsphinx/test/data/librivox
[ -d "$speech" ] || { echo "install the Debian package pocketsphinx-testdata" >&2; exit 1; }
FF=(ffmpeg -hide_banner -loglevel error -nostdin -y)
minute="$dir/.bench-minute.$$.mp4"
trap 'rm -f "$minute" "$target.tmp.mp4"' EXIT
inputs=()
for f in "$speech"/*.wav; do inputs+=(-i "$f"); done
n=$((${#inputs[@]} / 2))
labels=$(for ((i = 0; i < n; i++)); do printf '[%d:a]' "$i"; done)
"${FF[@]}" "${inputs[@]}" -f lavfi -i "color=c=0x336699:s=320x180:r=30" \
  -filter_complex "${labels}concat=n=$n:v=0:a=1,aloop=loop=-1:size=2e9,atrim=duration=60,aresample=48000,pan=stereo|c0=c0|c1=c0[a]" \
  -map "$n:v" -map "[a]" -t 60 -c:v libx264 -preset ultrafast -crf 35 -g 60 -pix_fmt yuv420p \
  -c:a aac -b:a 128k "$minute"
"${FF[@]}" -stream_loop 59 -i "$minute" -c copy "$target.tmp.mp4"
mv -f "$target.tmp.mp4" "$target"
