#!/usr/bin/env bash
# Remakes the committed media seeds of the fuzzing corpora, and the reproducers of the media
# findings (files named repro-*), in fuzz/corpus/<harness>/.
#
#   fuzz/make-media-corpus.sh
#
# Seeds are tiny real files made by the ffmpeg command; reproducers are seeds with a few bytes
# changed by perl, as described at each. The committed files are what the tests use: run this
# only to change them, and commit only the files you meant to change: encoders differ between
# ffmpeg versions, and the Matroska and VP9 outputs differ on every run (segment UIDs, threads).
set -euo pipefail
cd "$(dirname "$0")/corpus"

FF=(ffmpeg -hide_banner -loglevel error -nostdin -y)
X264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 20k)
PICTURE=(-f lavfi -i "testsrc=size=64x48:rate=10:duration=1")
TONE=(-f lavfi -i "sine=f=440:sample_rate=8000:duration=1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Seeds ---------------------------------------------------------------------------------
"${FF[@]}" "${PICTURE[@]}" "${TONE[@]}" "${X264[@]}" -g 5 -bf 2 -c:a aac -b:a 16k -ac 1 -movflags +faststart "$work/h264-aac.mp4"
"${FF[@]}" "${PICTURE[@]}" "${X264[@]}" -g 3 -movflags frag_keyframe+empty_moov "$work/fragmented.mp4"
"${FF[@]}" "${PICTURE[@]}" "${X264[@]}" -metadata:s:v rotate=90 "$work/rotated.mp4"
"${FF[@]}" "${PICTURE[@]}" -c:v mpeg4 -q:v 10 -f m4v "$work/mpeg4.m4v"
"${FF[@]}" "${PICTURE[@]}" -c:v libvpx-vp9 -b:v 20k -deadline realtime "$work/vp9.webm"
"${FF[@]}" "${TONE[@]}" -c:a aac -b:a 16k -ac 1 -movflags frag_keyframe+empty_moov -frag_duration 200000 "$work/fragmented.m4a"
# Two PCM tracks; the second starts 0.5 s late.
"${FF[@]}" -f lavfi -i "sine=f=440:sample_rate=8000:duration=0.5" -itsoffset 0.5 -f lavfi -i "sine=f=1000:sample_rate=8000:duration=0.5" \
  -map 0 -map 1 -c:a pcm_s16le "$work/two-tracks.mkv"
"${FF[@]}" -f lavfi -i "sine=f=440:sample_rate=8000:duration=0.2" -c:a pcm_s16le "$work/tone.wav"
"${FF[@]}" -f lavfi -i "sine=f=440:sample_rate=16000:duration=0.5" -c:a libmp3lame -b:a 16k "$work/tone.mp3"
"${FF[@]}" -f lavfi -i "sine=f=440:sample_rate=48000:duration=0.5" -c:a libopus -b:a 12k "$work/tone.opus"
"${FF[@]}" -f lavfi -i "sine=f=440:sample_rate=8000:duration=0.1" -ac 3 -c:a pcm_s16le "$work/extensible.wav"
"${FF[@]}" -f lavfi -i "sine=f=440:sample_rate=8000:duration=0.2" -c:a pcm_s16be -f caf "$work/tone.caf"

put() {  # put <file in $work> <harness folder>...
  local file=$1; shift
  for folder in "$@"; do cp "$work/$file" "$folder/$file"; done
}
put h264-aac.mp4 probe-asset frame-sampler audio-reader
put fragmented.mp4 probe-asset frame-sampler
put rotated.mp4 probe-asset frame-sampler
put mpeg4.m4v probe-asset frame-sampler
put vp9.webm frame-sampler
put fragmented.m4a probe-asset audio-reader
put two-tracks.mkv probe-asset audio-reader
put tone.wav speech-audio-file audio-reader
put tone.mp3 probe-asset audio-reader
put tone.opus probe-asset audio-reader
put extensible.wav speech-audio-file
put tone.caf speech-audio-file probe-asset

# --- Reproducers ---------------------------------------------------------------------------
# A 483-byte WAV whose header claims 845 MHz.
perl -e '
  my $data = pack("s<*", map { int(8000 * sin($_ / 3)) } 0 .. 218) . "\0";
  my $rate = 845000000;
  my $body = "WAVE" . "fmt " . pack("V v v V V v v", 16, 1, 1, $rate, ($rate * 2) % 2**32, 2, 16) . "data" . pack("V", 438) . $data;
  print "RIFF" . pack("V", length($body)) . $body;' > audio-reader/repro-wav-845mhz.wav
cp audio-reader/repro-wav-845mhz.wav speech-audio-file/repro-wav-845mhz.wav

# patch_copy <in> <out> <perl code changing $d>: rewrites a copy of a file.
patch_copy() {
  perl -e 'open(F, "<", $ARGV[0]) or die; binmode F; local $/; our $d = <F>; close F; eval $ARGV[2]; die $@ if $@;
           open(O, ">", $ARGV[1]) or die; binmode O; print O $d; close O' "$@"
}
# Fragmented audio with a 30-second hole after its second fragment (a seed: the hole is real).
patch_copy "$work/fragmented.m4a" audio-reader/gap-30s.m4a '
  my @at; push @at, pos($d) while $d =~ /tfdt/g;
  for my $i (2 .. $#at) { my $o = $at[$i] + 4; substr($d, $o, 8) = pack("Q>", unpack("Q>", substr($d, $o, 8)) + 30 * 8000) }'
# Fragmented audio whose fragment times (tfdt, version 1) jump by 2^47 ticks after the second.
patch_copy "$work/fragmented.m4a" audio-reader/repro-fragment-time-jump.m4a '
  my @at; push @at, pos($d) while $d =~ /tfdt/g;
  for my $i (2 .. $#at) { my $o = $at[$i] + 4; substr($d, $o, 8) = pack("Q>", unpack("Q>", substr($d, $o, 8)) + 2**47) }'
# Matroska whose second audio track has a SamplingFrequency of 0.
patch_copy "$work/two-tracks.mkv" audio-reader/repro-mkv-second-track-rate-zero.mkv '
  my @at; push @at, pos($d) while $d =~ /\xB5\x88/g; substr($d, $at[1], 8) = pack("d>", 0)'
# Matroska whose Duration of 9.2e15 ms (ticks of 1 ms) is within a second of 2^63 µs.
patch_copy "$work/two-tracks.mkv" audio-reader/repro-mkv-duration-near-int64-max.mkv '
  $d =~ /\x44\x89\x88/g or die; substr($d, pos($d), 8) = pack("d>", 9223372036854000.0)'
cp audio-reader/repro-mkv-duration-near-int64-max.mkv probe-asset/
# Fragmented video whose later fragment times are 2^63 + a little (negative as signed).
patch_copy "$work/fragmented.mp4" frame-sampler/repro-fragment-time-near-2p63.mp4 '
  my @at; push @at, pos($d) while $d =~ /tfdt/g;
  for my $i (1 .. $#at) { substr($d, $at[$i] + 4, 8) = pack("N N", 0x80000000, $i * 4096) }'
# MPEG-4 Part 2 whose visual object header carries a colour description with matrix 200.
patch_copy "$work/mpeg4.m4v" frame-sampler/repro-mpeg4-colour-matrix-200.m4v '
  my $bits = "1" . "0001" . "001" . "0001" . "1" . "101" . "0" . "1" . sprintf("%08b%08b%08b", 1, 1, 200) . "0";
  $bits .= "1" while length($bits) % 8;
  my $payload = pack("B*", $bits);
  $d =~ s/\x00\x00\x01\xB5.*?(?=\x00\x00\x01)/\x00\x00\x01\xB5$payload/s or die'
