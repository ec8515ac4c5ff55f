#!/usr/bin/env bash
# Installs what is missing on Debian 12, builds, then runs the program or the tests.
#   scripts/setup.sh run    build and start Brindlemark with its example files
#   scripts/setup.sh test   build and run the whole test suite, fuzz the MP3 reader,
#                           the frame-gain engine and the music-end search for 40 s
#                           each (scripts/fuzz.sh), then build the Debian package and
#                           check it (scripts/check-package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
build_dir=${BUILD_DIR:-build}
packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev
          qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
          sox libsox-fmt-mp3 ffmpeg fonts-liberation libtag1-dev libmpg123-dev lame)
# What building and checking the package needs, GNU parallel for the CLI's
# split-run test, and clang with its sanitizer and libFuzzer runtimes for the fuzz targets.
if [ "$mode" = test ]; then
  packages+=(dpkg-dev file lintian appstream desktop-file-utils man-db parallel
             clang libclang-rt-14-dev)
  # Opus files as opusenc writes them, and opusdec to count a copy's samples.
  packages+=(opus-tools)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

case "$mode" in
  run)  cmake -S . -B "$build_dir" ;;
  test) cmake -S . -B "$build_dir" -DBUILD_TESTING=ON ;;
esac
cmake --build "$build_dir" -j "$(nproc)"

case "$mode" in
  run)  exec "$build_dir/bin/brindlemark" ;;
  test) (cd "$build_dir" && ctest --output-on-failure -j "$(nproc)")
        FUZZ_BUILD_DIR="$build_dir-fuzz" ./scripts/fuzz.sh 40
        ./scripts/check-package.sh "$build_dir" ;;
esac
