#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a configured and built tree and checks it as
# an installation would see it: control fields, lintian, the files it holds,
# the extracted programs run, manual pages, desktop entry, AppStream data and
# the shell completion.
#   scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-${BUILD_DIR:-build}}")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
section() { echo; echo "== $*"; }

section "Building the package"
rm -f "$build_dir"/brindlemark_*.deb
(cd "$build_dir" && cpack -G DEB)
debs=("$build_dir"/brindlemark_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single brindlemark_<version>_<arch>.deb" >&2; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "brindlemark_${version}_${arch}.deb" ] && pass "file name $(basename "$deb")" \
  || fail "file name $(basename "$deb") does not match version $version and architecture $arch"

section "Control fields"
dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
# The tools are named here; the libraries come from dpkg-shlibdeps.
for needed in sox libsox-fmt-mp3 ffmpeg libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
              libtag1v5; do
  grep -Fxq "$needed" <<<"$depends_names" && pass "Depends names $needed" \
    || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = sound ] && pass "section sound" || fail "section is not sound"
grep -qw bash-completion <<<"$(dpkg-deb -f "$deb" Suggests)" && pass "Suggests bash-completion" \
  || fail "Suggests lacks bash-completion"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] && pass "maintainer given" || fail "no maintainer"

section "lintian"
# Errors fail the check; warnings are shown for the record.
if lintian --fail-on error --display-info "$deb"; then
  pass "lintian reports no errors"
else
  fail "lintian reports errors"
fi

section "Contents"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg-deb -x "$deb" "$root"
app_id=example.kestrelan.brindlemark
for path in usr/bin/brindlemark usr/bin/brindlemark-cli \
            usr/lib/brindlemark/brindlemark usr/lib/brindlemark/brindlemark-cli \
            usr/share/brindlemark/x/o.cjs usr/share/brindlemark/HAND-M.CUR usr/share/brindlemark/drag.ico \
            usr/share/man/man1/brindlemark.1.gz usr/share/man/man1/brindlemark-cli.1.gz \
            usr/share/bash-completion/completions/brindlemark-cli \
            usr/share/metainfo/$app_id.metainfo.xml usr/share/applications/$app_id.desktop \
            usr/share/icons/hicolor/256x256/apps/$app_id.png \
            usr/share/icons/hicolor/scalable/apps/$app_id.svg \
            usr/share/brindlemark/translations/brindlemark_de.qm \
            usr/share/doc/brindlemark/copyright usr/share/doc/brindlemark/changelog.gz \
            usr/share/doc/brindlemark/README.md usr/share/doc/brindlemark/docs/screenshots/main.png; do
  [ -e "$root/$path" ] && pass "/$path" || fail "missing /$path"
done
samples=("$root"/usr/share/brindlemark/Samples/*.mp3)
[ -f "${samples[0]}" ] && pass "${#samples[@]} example files" || fail "no example files"
# Architecture-independent data lives in /usr/share; the private program folder holds the programs alone.
extra=$(cd "$root/usr/lib/brindlemark" && find . -mindepth 1 ! -name brindlemark ! -name brindlemark-cli)
[ -z "$extra" ] && pass "/usr/lib/brindlemark holds only the programs" \
  || fail "/usr/lib/brindlemark also holds: $extra"
for program in brindlemark brindlemark-cli; do
  if file -L "$root/usr/lib/brindlemark/$program" | grep -q 'not stripped'; then
    fail "$program is not stripped"
  else
    pass "$program is stripped ($(stat -c %s "$root/usr/lib/brindlemark/$program") bytes)"
  fi
done

section "The extracted programs"
# No display at all: help and version must not need one.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${headless[@]}" timeout 20 "$root/usr/bin/brindlemark" --version) \
  && [ "$out" = "brindlemark $version" ] && pass "brindlemark --version: $out" \
  || fail "brindlemark --version gave: $out"
out=$("${headless[@]}" timeout 20 "$root/usr/bin/brindlemark" --help) \
  && grep -q '^Usage: brindlemark ' <<<"$out" && pass "brindlemark --help" \
  || fail "brindlemark --help gave: $out"
out=$(LC_ALL=de_DE.UTF-8 "${headless[@]}" timeout 20 "$root/usr/bin/brindlemark" --help) \
  && grep -q '^Aufruf: brindlemark ' <<<"$out" && pass "brindlemark --help in German" \
  || fail "brindlemark --help under a German locale gave: $out"
status=0
out=$("${headless[@]}" timeout 20 "$root/usr/bin/brindlemark" --bogus 2>&1) || status=$?
[ $status -eq 2 ] && grep -q '^Usage: brindlemark ' <<<"$out" && pass "brindlemark --bogus: usage, exit 2" \
  || fail "brindlemark --bogus exited $status: $out"
out=$(LC_ALL=de_DE.UTF-8 timeout 20 "$root/usr/bin/brindlemark-cli" --help) \
  && grep -q '^Aufruf: brindlemark-cli ' <<<"$out" && pass "brindlemark-cli --help in German" \
  || fail "brindlemark-cli --help under a German locale gave: $out"
out=$(timeout 20 "$root/usr/bin/brindlemark-cli" --version) \
  && [ "$out" = "brindlemark-cli $version" ] && pass "brindlemark-cli --version: $out" \
  || fail "brindlemark-cli --version gave: $out"
# Help wrapped by the program to 80 columns, in English and German.
for lang in C.UTF-8 de_DE.UTF-8; do
  widest=$(LC_ALL=$lang timeout 20 "$root/usr/bin/brindlemark-cli" --help \
           | python3 -c 'import sys; print(max(len(l.rstrip("\n")) for l in sys.stdin))')
  [ "$widest" -le 80 ] && pass "brindlemark-cli --help under $lang fits 80 columns ($widest)" \
    || fail "brindlemark-cli --help under $lang is $widest columns wide"
done
status=0
out=$(timeout 20 "$root/usr/bin/brindlemark-cli" -x 2>&1) || status=$?
[ $status -eq 2 ] && grep -q "Unknown option 'x'" <<<"$out" && pass "unknown short option: usage, exit 2" \
  || fail "brindlemark-cli -x exited $status: $out"
status=0
out=$("${headless[@]}" timeout 20 "$root/usr/bin/brindlemark" 2>&1) || status=$?
[ $status -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] && grep -q 'no display' <<<"$out" \
  && pass "brindlemark without a display: one line, exit 1" \
  || fail "brindlemark without a display exited $status: $out"
mkdir "$tmp/out"
sample=${samples[0]}
# Short options, and two songs of one name: the later one fails, the first one's result stays.
mkdir -p "$tmp/clash/a" "$tmp/clash/b" "$tmp/clash-out"
cp "$sample" "$tmp/clash/a/song.mp3"
cp "${samples[-1]}" "$tmp/clash/b/song.mp3"
status=0
out=$(timeout 300 "$root/usr/bin/brindlemark-cli" -q -o "$tmp/clash-out" -l 1 -s triangular -j 0 \
        "$tmp/clash/a/song.mp3" "$tmp/clash/b/song.mp3" 2>&1) || status=$?
[ $status -eq 1 ] && grep -q "^Failed: $tmp/clash/b/song.mp3: another file of this run is written as .*--keep-tree" <<<"$out" \
  && [ -f "$tmp/clash-out/song.mp3" ] && pass "same output name: the later file fails naming --keep-tree, exit 1" \
  || fail "same output name gave exit $status: $out"
if timeout 300 "$root/usr/bin/brindlemark-cli" --out "$tmp/out" --length 1 "$sample"; then
  result=$tmp/out/$(basename "$sample")
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels \
            -of default=noprint_wrappers=1 "$result" 2>/dev/null | tr '\n' ' ')
  [ "$codec" = "codec_name=mp3 sample_rate=48000 channels=2 " ] && pass "faded $(basename "$sample"): $codec" \
    || fail "the faded file is not stereo 48 kHz MP3: $codec"
else
  fail "brindlemark-cli could not fade $sample"
fi

section "Manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  # As lintian renders them: any message from groff counts.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || echo "man failed")
  [ -z "$warnings" ] && pass "$(basename "$page") renders without warnings" \
    || fail "$(basename "$page"): $warnings"
done

# The manual page's exit statuses are the ones --help lists. Both are read
# whole first: a grep -q that stops reading would close the pipe on them.
help_text=$(timeout 20 "$root/usr/bin/brindlemark-cli" --help)
man_text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/brindlemark-cli.1.gz" 2>/dev/null)
help_statuses=$(tr '\n' ' ' <<<"$help_text" \
                | sed -n 's/.*Exit status: \(.*\)Progress and messages.*/\1/p' \
                | grep -oE '(^|[ ,(])[0-9]{1,3} (when|for)' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')
man_statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$man_text" | grep -oE '^ {7}[0-9]+ ' | tr -d ' ' \
               | sort -n | tr '\n' ' ')
[ -n "$help_statuses" ] && [ "$help_statuses" = "$man_statuses" ] \
  && pass "exit statuses in the manual page and --help: $man_statuses" \
  || fail "exit statuses differ: --help $help_statuses, manual page $man_statuses"
for signal in SIGTERM SIGHUP SIGQUIT; do
  grep -q "$signal" <<<"$man_text" && grep -q "$signal" <<<"$help_text" \
    && pass "$signal in both" || fail "$signal missing from the manual page or --help"
done

section "README"
readme=$root/usr/share/doc/brindlemark/README.md
grep -q '(docs/screenshots/main.png)' "$readme" && pass "shows the main window" || fail "README shows no main window"
grep -q '^| `-o DIR`, `--out DIR` |' "$readme" && pass "has an options table" || fail "README has no options table"
! grep -q 'until that feature exists' "$readme" && grep -q '^## Fading where the music ends' "$readme" \
  && pass "music end described as it is" || fail "README's music end description is out of date"
grep -q -- '--sshlogin' "$readme" && grep -q -- '--skip-existing' "$readme" \
  && pass "shows runs over SSH with GNU parallel" || fail "README lacks the GNU parallel recipe over SSH"

section "Desktop entry and AppStream data"
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
grep -qx 'Exec=brindlemark %F' "$desktop" && grep -qx 'MimeType=audio/mpeg;audio/mp3;' "$desktop" \
  && pass "opens MP3 files" || fail "Exec or MimeType lines are not the expected ones"
# The window's WM_CLASS is ("brindlemark", "Brindlemark"); the icon is found by the app id.
grep -qx 'StartupWMClass=Brindlemark' "$desktop" && grep -qx "Icon=$app_id" "$desktop" \
  && pass "StartupWMClass and icon name" || fail "StartupWMClass or Icon lines are not the expected ones"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
for field in '<release version="'"$version"'"' '<description>' '<supports>' '<requires>' \
             '<display_length' '<translation type="qt">brindlemark</translation>' 'preview.png'; do
  grep -qF "$field" "$metainfo" && pass "AppStream has $field" || fail "AppStream lacks $field"
done
[ "$(grep -c '<screenshot[ >]' "$metainfo")" -ge 2 ] && pass "two screenshots" || fail "fewer than two screenshots"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" \
  && pass "appstreamcli validate" || fail "appstreamcli validate"

section "Shell completion"
mkdir -p "$tmp/music/Live Set" && touch "$tmp/music/a.mp3" "$tmp/music/b.MP3" "$tmp/music/notes.txt"
completion=$(cd "$tmp/music" && bash -c '
  source "$1"
  complete_line() {
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _brindlemark_cli
    local IFS=" "; echo "${COMPREPLY[*]}"
  }
  complete_line brindlemark-cli --st
  complete_line brindlemark-cli --style ""
  complete_line brindlemark-cli --out ""
  complete_line brindlemark-cli ""
  complete_line brindlemark-cli -s ""
  complete_line brindlemark-cli -o ""
  complete_line brindlemark-cli --ext ""
' _ "$root/usr/share/bash-completion/completions/brindlemark-cli")
expected="--style
quarter-sine triangular half-sine inverted-parabola logarithmic
Live Set
Live Set b.MP3 a.mp3
quarter-sine triangular half-sine inverted-parabola logarithmic
Live Set
mp3 '*'"
[ "$completion" = "$expected" ] && pass "options, short ones too, styles, folders, MP3 files and a quoted '*' complete" \
  || fail "completion gave:
$completion"

echo
if [ $failures -ne 0 ]; then
  echo "Package check: $failures failed." >&2
  exit 1
fi
echo "Package check: $(basename "$deb") passed."
