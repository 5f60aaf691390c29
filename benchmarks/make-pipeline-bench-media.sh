#!/usr/bin/env bash
# Makes the 60-minute 1080p talking-head source of the whole-pipeline benchmark:
#   make-pipeline-bench-media.sh <talking-head.mp4> <output.mp4>
# The talking-head test video (1920 × 1080, 30 fps, speech) repeated back to back until the hour
# is full, without re-encoding (a few seconds' work).
set -euo pipefail
source=${1:?usage: make-pipeline-bench-media.sh <talking-head.mp4> <output.mp4>}
target=${2:?usage: make-pipeline-bench-media.sh <talking-head.mp4> <output.mp4>}
[ -s "$target" ] && exit 0
mkdir -p "$(dirname "$target")"
trap 'rm -f "$target.tmp.mp4"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop -1 -i "$source" -t 3600 -c copy \
  -movflags +faststart "$target.tmp.mp4"
mv -f "$target.tmp.mp4" "$target"
