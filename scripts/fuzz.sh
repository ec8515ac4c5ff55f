#!/usr/bin/env bash
# Fuzzes the MP3 stream reader, the frame-gain engine and the music-end search:
# builds the libFuzzer targets (clang, ASan, UBSan) in a build folder of their
# own, makes the seed corpus from real encodes and runs each target for a while.
#   scripts/fuzz.sh [SECONDS]   seconds per target; 60 when not given
# FUZZ_BUILD_DIR picks the folder (build-fuzz). What the runs find is kept in
# its corpus/ for the next run; an input that crashes lands in its artifacts/
# and the script fails. Run one input again with
#   build-fuzz/tests/fuzz/fuzz_mp3reader build-fuzz/artifacts/mp3reader-crash-…
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
dir=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DBRINDLEMARK_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_mp3reader fuzz_framegain fuzz_musicend
rm -rf "$dir/seeds"
tests/fuzz/make-corpus.sh "$dir/seeds"

mkdir -p "$dir/artifacts"
for target in mp3reader framegain musicend; do
  corpus=$dir/corpus/$target
  mkdir -p "$corpus"
  log=$dir/fuzz_$target.log
  echo "Fuzzing $target for $seconds s (log: $log)"
  if ! "$dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/artifacts/$target-" "$corpus" "$dir/seeds/$target" 2>"$log"; then
    tail -n 80 "$log" >&2
    echo "fuzz_$target failed; its input is in $dir/artifacts/" >&2
    exit 1
  fi
  grep -E '^Done|DONE' "$log" || true
done
