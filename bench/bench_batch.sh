#!/bin/sh
# What brindlemark-cli costs over the bare tools on a batch of songs.
#   baseline: a plain shell loop that runs, per file, the same ffmpeg probe and
#             then the very SoX command the program uses (taken from its dry run);
#   --jobs 1 and --jobs 0 (one file per processor) against that loop;
#   a sequential ffmpeg loop (ffprobe, then ffmpeg afade) for comparison;
#   the same shell loop split over two background halves, which shows what
#   running two at a time can gain on this machine at all.
# Each case runs ROUNDS times (default 1), alternating, and its best time counts.
# Usage: bench/bench_batch.sh [build folder] [songs] [seconds per song]
set -eu

build=${1:-build}
songs=${2:-8}
length=${3:-180}
rounds=${ROUNDS:-1}
cli=$(cd "$build" && pwd)/bin/brindlemark-cli
[ -x "$cli" ] || { echo "no $cli; build the brindlemark-cli target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/src"

now() { date +%s.%N; }
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

echo "synthesising $songs songs of $length s..." >&2
set --
i=1
for kbps in 128 192 160 256 96 320 128 192 224 112; do
    [ "$i" -le "$songs" ] || break
    song="$work/src/Song $i.mp3"
    # A sweeping tone on the left, pink noise on the right, a slow tremolo over both.
    sox -n -r 44100 -c 2 -C "$kbps" "$song" synth "$length" sine "$((100 * i))-$((900 + 50 * i))" \
        pinknoise tremolo 0.5 40 vol 0.6
    set -- "$@" "$song"
    i=$((i + 1))
done

mkdir "$work/loop"
"$cli" --dry-run --out "$work/loop" "$@" > "$work/commands" 2> /dev/null

# Runs every file whose position modulo $step is $offset (1-based).
shell_loop_part() {
    step=$1 offset=$2
    shift 2
    n=0
    for song in "$@"; do
        n=$((n + 1))
        [ $(((n - 1) % step)) -eq "$offset" ] || continue
        bitrate=$(ffmpeg -hide_banner -i "$song" 2>&1 | awk '/Stream #.*Audio:/ { b = $(NF - 1) } END { print b }')
        [ -n "$bitrate" ] || { echo "no bitrate for $song" >&2; exit 1; }
        command=$(sed -n "$((2 * n))p" "$work/commands")
        eval "$command"
    done
}

shell_loop() {
    rm -f "$work/loop/"*
    shell_loop_part 1 0 "$@"
}

shell_loop_halves() {
    rm -f "$work/loop/"*
    shell_loop_part 2 0 "$@" &
    shell_loop_part 2 1 "$@"
    wait
}

ffmpeg_loop() {
    rm -rf "$work/ffmpeg" && mkdir "$work/ffmpeg"
    for song in "$@"; do
        info=$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate:format=duration \
               -of default=noprint_wrappers=1 "$song")
        bitrate=$(echo "$info" | awk -F= '/^bit_rate=/ { printf "%d", $2 / 1000 }')
        start=$(echo "$info" | awk -F= '/^duration=/ { s = $2 - 10; printf "%.3f", s < 0 ? 0 : s }')
        ffmpeg -v error -y -i "$song" -af "afade=t=out:st=$start:d=10" -ac 2 -ar 48000 \
            -b:a "${bitrate}k" "$work/ffmpeg/$(basename "$song")"
    done
}

cli_run() {
    rm -rf "$work/cli" && mkdir "$work/cli"
    jobs=$1
    shift
    "$cli" --jobs "$jobs" --out "$work/cli" "$@" 2> "$work/cli.log" || { cat "$work/cli.log" >&2; exit 1; }
}

best_loop= best_one= best_all= best_ffmpeg= best_halves=
round=1
while [ "$round" -le "$rounds" ]; do
    echo "round $round of $rounds..." >&2
    t0=$(now); shell_loop "$@"; t1=$(now)
    best_loop=$(least "$best_loop" "$(span "$t0" "$t1")")
    t0=$(now); cli_run 1 "$@"; t1=$(now)
    best_one=$(least "$best_one" "$(span "$t0" "$t1")")
    t0=$(now); cli_run 0 "$@"; t1=$(now)
    best_all=$(least "$best_all" "$(span "$t0" "$t1")")
    t0=$(now); ffmpeg_loop "$@"; t1=$(now)
    best_ffmpeg=$(least "$best_ffmpeg" "$(span "$t0" "$t1")")
    t0=$(now); shell_loop_halves "$@"; t1=$(now)
    best_halves=$(least "$best_halves" "$(span "$t0" "$t1")")
    round=$((round + 1))
done
[ "$(ls "$work/cli" | wc -l)" -eq "$songs" ] || { echo "the program did not write every file" >&2; exit 1; }

echo "$songs songs of $length s, $(nproc) processors, best of $rounds"
echo "shell loop (ffmpeg probe + the same SoX command): ${best_loop} s"
echo "brindlemark-cli --jobs 1: ${best_one} s, ratio $(ratio "$best_one" "$best_loop") (goal <= 1.03)"
echo "brindlemark-cli --jobs 0: ${best_all} s, ratio $(ratio "$best_all" "$best_loop") (goal <= 0.55)"
echo "shell loop in two halves at once: ${best_halves} s, ratio $(ratio "$best_halves" "$best_loop") (this machine's own limit)"
echo "ffmpeg afade loop: ${best_ffmpeg} s; brindlemark-cli --jobs 1 against it: $(ratio "$best_one" "$best_ffmpeg")," \
     "--jobs 0: $(ratio "$best_all" "$best_ffmpeg")"
