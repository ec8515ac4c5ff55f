#!/usr/bin/env bash
# Seeds for the fuzz targets, made from real encodes: short MP3s from lame,
# ffmpeg and SoX in the shapes real files take (CBR, VBR with a LAME tag, CRC,
# MPEG-2 and 2.5, mono, free format, Layer II, tags before, between and after
# the audio, joined files, files cut short).
#   tests/fuzz/make-corpus.sh DIR
# writes DIR/mp3reader (a file per seed), DIR/framegain (each seed behind one byte
# that picks the fade's shape and length) and DIR/musicend (each seed behind one
# byte that picks the silence floor, with quiet songs of every MPEG version).
set -euo pipefail
out=${1:?usage: $0 DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/mp3reader" "$out/framegain" "$out/musicend"
seeds="$out/mp3reader"

tone() { # seconds rate channels -> $work/tone.wav
  sox -q -n -r "$2" -c "$3" -b 16 "$work/tone.wav" synth "$1" sine 440 sine 660 gain -12
}
lame_encode() { # name seconds rate channels lame-options...
  local name=$1 seconds=$2 rate=$3 channels=$4
  shift 4
  tone "$seconds" "$rate" "$channels"
  lame --quiet "$@" "$work/tone.wav" "$seeds/$name.mp3"
}
ffmpeg_encode() { # name seconds rate channels ffmpeg-options...
  local name=$1 seconds=$2 rate=$3 channels=$4
  shift 4
  tone "$seconds" "$rate" "$channels"
  ffmpeg -nostdin -loglevel error -y -i "$work/tone.wav" "$@" "$seeds/$name.mp3"
}

lame_encode lame-cbr128 0.5 44100 2 -b 128
lame_encode lame-cbr32-notag 0.3 48000 2 -b 32 -t
lame_encode lame-vbr 1 44100 2 -V 4
lame_encode lame-vbr-mono 0.6 32000 1 -V 6 -m m
lame_encode lame-crc 0.5 44100 2 -b 96 -p
lame_encode lame-crc-vbr 0.4 44100 1 -V 2 -p -m m
lame_encode lame-mpeg2 0.6 22050 2 -b 64
lame_encode lame-mpeg2-mono-crc 0.5 16000 1 -b 32 -m m -p
lame_encode lame-mpeg25 1 8000 1 -b 8 -m m
lame_encode lame-mpeg25-vbr 0.8 11025 2 -V 5
lame_encode lame-free 0.4 44100 2 --freeformat -b 200
lame_encode lame-free-mono 0.3 32000 1 --freeformat -b 80 -m m -t
ffmpeg_encode ffmpeg-cbr 0.5 44100 2 -c:a libmp3lame -b:a 128k
ffmpeg_encode ffmpeg-vbr-id3 0.6 48000 2 -c:a libmp3lame -q:a 4 -metadata title=Seed -metadata artist=Fuzz
ffmpeg_encode ffmpeg-noxing 0.3 24000 1 -c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0
ffmpeg_encode ffmpeg-id3v24 0.3 44100 2 -c:a libmp3lame -b:a 64k -id3v2_version 4 -write_id3v1 1 -metadata title=Seed
ffmpeg_encode ffmpeg-layer2 0.3 44100 2 -c:a mp2 -b:a 128k -f mp2
tone 0.5 44100 2
sox -q "$work/tone.wav" -C 128 "$seeds/sox-cbr.mp3"
tone 0.4 22050 1
sox -q "$work/tone.wav" -C -4.2 "$seeds/sox-vbr-mono.mp3"

# Tags, written byte by byte the way taggers lay them out.
byte() { printf "\\$(printf %03o $(($1 & 255)))"; }
syncsafe() { # value -> four bytes of seven bits each
  byte $(($1 >> 21 & 127)); byte $(($1 >> 14 & 127)); byte $(($1 >> 7 & 127)); byte $(($1 & 127))
}
le32() { byte $1; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
id3v2() { # version flags -> a tag with one text frame and padding (a footer when flags say so)
  printf 'ID3'; byte $1; byte 0; byte $2; syncsafe 40
  printf 'TIT2'; syncsafe 5; printf '\000\000\003Seed'
  head -c 25 /dev/zero
  if (( $2 & 16 )); then printf '3DI'; byte $1; byte 0; byte $2; syncsafe 40; fi
}
ape() { # an APEv2 tag with header and footer holding one item
  local items=$((8 + 6 + 4 + 32))
  for part in header footer; do
    printf 'APETAGEX'; le32 2000; le32 $items; le32 1
    if [ $part = header ]; then le32 $((0xA0000000)); else le32 $((0x80000000)); fi
    head -c 8 /dev/zero
    if [ $part = header ]; then le32 4; le32 0; printf 'Title\000Seed'; fi
  done
}
id3v1() { printf 'TAG%-30s%-30s%-30s%-4s%-30s\377' Seed Fuzz Corpus 2026 ''; }
lyrics3v2() {
  local body='LYRICSBEGININD0000210LYR00011[00:00]Seed'
  printf '%s%06dLYRICS200' "$body" ${#body}
}
lyrics3v1() { printf 'LYRICSBEGIN[00:00]SeedLYRICSEND'; }

mp3=$seeds/lame-cbr128.mp3
{ id3v2 3 0; cat "$mp3"; } > "$seeds/tag-id3v23-front.mp3"
{ cat "$mp3"; id3v2 4 16; } > "$seeds/tag-id3v24-footer-end.mp3"
{ cat "$seeds/lame-vbr.mp3"; ape; id3v1; } > "$seeds/tag-ape-id3v1.mp3"
{ cat "$seeds/lame-crc.mp3"; lyrics3v2; id3v1; } > "$seeds/tag-lyrics3v2-id3v1.mp3"
{ cat "$seeds/lame-mpeg2.mp3"; lyrics3v1; id3v1; } > "$seeds/tag-lyrics3v1-id3v1.mp3"
{ id3v2 4 0; cat "$seeds/lame-cbr32-notag.mp3"; id3v1; cat "$seeds/lame-cbr32-notag.mp3"; ape; } \
  > "$seeds/tag-between-joined.mp3"

# Joined encodes: another rate, another channel count, another layer.
cat "$seeds/lame-cbr128.mp3" "$seeds/lame-mpeg2.mp3" > "$seeds/join-44k-22k.mp3"
cat "$seeds/lame-vbr-mono.mp3" "$seeds/ffmpeg-cbr.mp3" > "$seeds/join-mono-stereo.mp3"
cat "$seeds/lame-mpeg25.mp3" "$seeds/ffmpeg-layer2.mp3" "$seeds/sox-cbr.mp3" > "$seeds/join-layers.mp3"

# Cut short and damaged.
cut_to() { # source bytes name
  head -c "$2" "$seeds/$1.mp3" > "$seeds/$3.mp3"
}
size() { stat -c %s "$seeds/$1.mp3"; }
cut_to lame-vbr $(( $(size lame-vbr) - 100 )) cut-vbr-mid-frame
cut_to lame-crc $(( $(size lame-crc) - $(size lame-crc) % 313 + 6 )) cut-crc-after-crc
cut_to ffmpeg-vbr-id3 $(( $(size ffmpeg-vbr-id3) / 2 )) cut-id3-half
cut_to lame-free $(( $(size lame-free) - 37 )) cut-free
{ seq 1 400 | head -c 777; cat "$seeds/lame-cbr128.mp3"; } > "$seeds/junk-front.mp3"
{ head -c 3000 "$mp3"; head -c 500 /dev/zero; tail -c +3500 "$mp3"; } > "$seeds/zeros-in-middle.mp3"

i=0
for seed in "$seeds"/*.mp3; do
  # Spread the fade's shape and length over the first byte's range.
  i=$((i + 1))
  { byte $((i * 37)); cat "$seed"; } > "$out/framegain/$(basename "$seed")"
  { byte $((i * 53)); cat "$seed"; } > "$out/musicend/$(basename "$seed")"
done

# Songs that end quietly: silence with a LAME tag whose delay is longer than
# a 576-sample frame (MPEG-2 and 2.5), hiss under the floor, music and then a
# silence longer than the search's first block.
quiet() { # name rate channels lame-options -- sox-effects...
  local name=$1 rate=$2 channels=$3 options=$4
  shift 5
  sox -q -n -r "$rate" -c "$channels" -b 16 "$work/quiet.wav" "$@"
  # shellcheck disable=SC2086
  lame --quiet $options "$work/quiet.wav" "$work/$name.mp3"
  { byte 77; cat "$work/$name.mp3"; } > "$out/musicend/$name.mp3"
}
quiet silent-mpeg2-22k 22050 2 "-b 32" -- trim 0 1
quiet silent-mpeg2-24k 24000 1 "-b 16 -m m" -- trim 0 1
quiet silent-mpeg25-11k 11025 1 "-b 16 -m m" -- trim 0 1.5
quiet hiss-mpeg25-8k 8000 1 "-b 8 -m m" -- synth 2 whitenoise vol 0.001
quiet tone-then-silence-8k 8000 1 "-b 8 -m m" -- synth 1 sine 440 gain -12 pad 0 7
