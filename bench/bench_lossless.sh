#!/bin/sh
# The fade without re-encoding against the least its design can cost: each
# source read once (cat > /dev/null) and then copied (cp), since the walk must
# touch every page and the copy is cp's own work.
#   one 60-minute song (a 3-minute one looped 20 times behind its Info frame);
#   100 3-minute songs, --jobs 1, against cp -r;
#   the same 100 songs with --music-end against without (their last 10 s are
#   silence, so each copy is shortened and its LAME tag rewritten).
# Every round runs all sides, alternating which goes first, and gives one
# ratio per case, of wall time and of CPU time (user + system, children
# included); the median and the range of the rounds are printed, with the
# load before and after.
# Usage: bench/bench_lossless.sh [build folder] [rounds, default 7]
set -eu

build=${1:-build}
rounds=${2:-7}
cli=$(cd "$build" && pwd)/bin/brindlemark-cli
[ -x "$cli" ] || { echo "no $cli; build the brindlemark-cli target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

echo "making the songs..." >&2
ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:duration=170:amplitude=0.3,apad=pad_dur=10" \
    -ac 2 -c:a libmp3lame -b:a 192k song.mp3
ffmpeg -v error -stream_loop 19 -i song.mp3 -c copy long.mp3
mkdir many
i=0
while [ "$i" -lt 100 ]; do
    cp song.mp3 "many/song $i.mp3"
    i=$((i + 1))
done

# Wall and CPU seconds of one command, its output folder emptied first.
measure() {
    rm -rf out && mkdir out && sync
    /usr/bin/time -f '%e %U %S' -o t.txt sh -c "$1" > /dev/null 2>&1
    awk '{ printf "%s %s\n", $1, $2 + $3 }' t.txt
}

median() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'; }

one_cp="cp long.mp3 out/"
one_floor="cat long.mp3 > /dev/null && cp long.mp3 out/"
one_fade="'$cli' --lossless --quiet --out out --length 5 long.mp3"
many_cp="cp -r many out/"
many_floor="cat many/*.mp3 > /dev/null && cp -r many out/"
many_fade="'$cli' --lossless --quiet --jobs 1 --out out --length 5 many"
many_end="'$cli' --lossless --music-end --quiet --jobs 1 --out out --length 5 many"

: > ratios.txt
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
r=0
while [ "$r" -lt "$rounds" ]; do
    for case in one many; do
        eval "cp_cmd=\$${case}_cp; floor_cmd=\$${case}_floor; fade_cmd=\$${case}_fade"
        if [ $((r % 2)) -eq 0 ]; then
            c=$(measure "$cp_cmd"); f=$(measure "$floor_cmd"); g=$(measure "$fade_cmd")
        else
            g=$(measure "$fade_cmd"); f=$(measure "$floor_cmd"); c=$(measure "$cp_cmd")
        fi
        echo "$case $c $f $g" >> ratios.txt
    done
    if [ $((r % 2)) -eq 0 ]; then
        a=$(measure "$many_fade"); b=$(measure "$many_end")
    else
        b=$(measure "$many_end"); a=$(measure "$many_fade")
    fi
    echo "end $a $b" >> ratios.txt
    r=$((r + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

for case in one many; do
    name=$([ "$case" = one ] && echo "60-minute song" || echo "100 songs, --jobs 1")
    echo "$name: fade / cp wall $(awk -v c=$case '$1 == c { print $6 / $2 }' ratios.txt | median)," \
        "CPU $(awk -v c=$case '$1 == c { print $7 / ($3 > 0 ? $3 : 0.001) }' ratios.txt | median)"
    echo "$name: fade / (cat + cp) wall $(awk -v c=$case '$1 == c { print $6 / $4 }' ratios.txt | median)," \
        "CPU $(awk -v c=$case '$1 == c { print $7 / $5 }' ratios.txt | median)"
    echo "$name: (cat + cp) / cp CPU $(awk -v c=$case '$1 == c { print $5 / ($3 > 0 ? $3 : 0.001) }' ratios.txt | median)"
done
echo "--music-end adds, per song: wall ms $(awk '$1 == "end" { print ($4 - $2) * 10 }' ratios.txt | median)," \
    "CPU ms $(awk '$1 == "end" { print ($5 - $3) * 10 }' ratios.txt | median)"
echo "raw (case, wall/CPU s of cp, cat + cp, fade; end: without, with):"
cat ratios.txt
