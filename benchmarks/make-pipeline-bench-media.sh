#!/usr/bin/env bash
# Makes the long 1080p talking-head sources of the whole-pipeline benchmarks:
#   make-pipeline-bench-media.sh <talking-head.mp4> <output.mp4> [minutes, default 60]
# The talking-head test video (1920 × 1080, 30 fps, speech) repeated back to back until the
# length is full, without re-encoding (a few seconds' work).
set -euo pipefail
usage="usage: make-pipeline-bench-media.sh <talking-head.mp4> <output.mp4> [minutes]"
source=${1:?$usage}
target=${2:?$usage}
minutes=${3:-60}
[[ $minutes =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
[ -s "$target" ] && exit 0
mkdir -p "$(dirname "$target")"
trap 'rm -f "$target.tmp.mp4"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop -1 -i "$source" -t $((minutes * 60)) -c copy \
  -movflags +faststart "$target.tmp.mp4"
mv -f "$target.tmp.mp4" "$target"
