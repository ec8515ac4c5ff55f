#!/bin/sh
# What a re-run over a finished library costs: brindlemark-cli --skip-existing
# over N songs whose outputs are all there, complete and recorded with the
# settings they were made with (goal: 1000 in <= 0.5 s).
#   the same tree walked by the program and read from a find -print0 list, and
#   walked with --lossless (the record in an extended attribute, not a tag);
#   baseline: a shell loop that asks `test -nt` of each output, the least any
#   script doing a check would spend, and the program's bare start.
# The sources are copies of one song that keep its time (cp -p), so the one
# faded result, copied beside each, records every source exactly.
# Each case runs ROUNDS times (default 5), alternating, and its best time counts.
# Usage: bench/bench_skip.sh [build folder] [songs]
set -eu

build=${1:-build}
songs=${2:-1000}
rounds=${ROUNDS:-5}
cli=$(cd "$build" && pwd)/bin/brindlemark-cli
[ -x "$cli" ] || { echo "no $cli; build the brindlemark-cli target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

now() { date +%s.%N; }
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

echo "making $songs songs in folders of 100 and fading one..." >&2
mkdir -p Live out lossless
sox -n -r 44100 -c 2 -C 128 song.mp3 synth 3 sine 440
"$cli" --out . --length 1 song.mp3 2> /dev/null
mkdir one && "$cli" --out one --length 1 --lossless song.mp3 2> /dev/null
i=0
while [ "$i" -lt "$songs" ]; do
    folder=$(printf 'Album %03d' $((i / 100)))
    mkdir -p "Live/$folder" "out/$folder" "lossless/$folder"
    cp -p song.mp3 "Live/$folder/Song $i.mp3"
    i=$((i + 1))
done
for source in Live/*/*.mp3; do
    cp --preserve=xattr song_Faded.mp3 "out/${source#Live/}"
    cp --preserve=xattr one/song.mp3 "lossless/${source#Live/}"
done
find Live -type f -print0 > list

walk_run() {
    "$cli" --out out --keep-tree --skip-existing --quiet Live 2> walk.log
}
list_run() {
    "$cli" --out out --keep-tree --tree-root Live --skip-existing --quiet --files-from list -0 2> list.log
}
lossless_run() {
    "$cli" --out lossless --keep-tree --skip-existing --quiet --lossless Live 2> lossless.log
}
shell_loop() {
    find Live -type f -name '*.mp3' | while IFS= read -r source; do
        [ "out/${source#Live/}" -nt "$source" ] || echo "not done: $source"
    done
}

best_walk= best_list= best_lossless= best_shell= best_start=
round=1
while [ "$round" -le "$rounds" ]; do
    t0=$(now); walk_run; t1=$(now)
    best_walk=$(least "$best_walk" "$(span "$t0" "$t1")")
    t0=$(now); list_run; t1=$(now)
    best_list=$(least "$best_list" "$(span "$t0" "$t1")")
    t0=$(now); lossless_run; t1=$(now)
    best_lossless=$(least "$best_lossless" "$(span "$t0" "$t1")")
    t0=$(now); shell_loop > shell.log; t1=$(now)
    best_shell=$(least "$best_shell" "$(span "$t0" "$t1")")
    t0=$(now); "$cli" --version > /dev/null; t1=$(now)
    best_start=$(least "$best_start" "$(span "$t0" "$t1")")
    round=$((round + 1))
done
grep -q "Done. 0 of $songs files faded, $songs skipped" walk.log || { cat walk.log >&2; exit 1; }
grep -q "Done. 0 of $songs files faded, $songs skipped" list.log || { cat list.log >&2; exit 1; }
grep -q "Done. 0 of $songs files faded, $songs skipped" lossless.log || { cat lossless.log >&2; exit 1; }
[ ! -s shell.log ] || { cat shell.log >&2; exit 1; }

echo "$songs finished songs, $(nproc) processors, best of $rounds"
echo "re-run over the folder:      ${best_walk} s (goal <= 0.5 s for 1000)"
echo "re-run over a find -print0 list: ${best_list} s"
echo "re-run with --lossless:      ${best_lossless} s"
echo "shell loop of test -nt:      ${best_shell} s; the folder re-run against it: $(ratio "$best_walk" "$best_shell")"
echo "brindlemark-cli --version:   ${best_start} s (the program's start alone)"
