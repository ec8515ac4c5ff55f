#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/screenshots/main.png and preview.png, the AppStream
# screenshots: the real windows on a virtual X screen (Xvfb), the program
# started with the example folder as its argument and a few settings of its
# own, the preview opened on the first example by pointer and keyboard, both
# captured with ffmpeg's x11grab.
#   scripts/make-screenshot.sh [PROGRAM]     default: the installed brindlemark
# Needs the packages xvfb, xdotool, x11-utils and ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "$(command -v "${1:-brindlemark}")")
# Installed, the examples are in share/brindlemark; in a build folder, beside the program.
samples=$(dirname "$program")/../../share/brindlemark/Samples
[ -d "$samples" ] || samples=$(dirname "$program")/Samples
out=docs/screenshots/main.png
preview_out=docs/screenshots/preview.png
screen_w=1280 screen_h=1024 display=:77

tmp=$(mktemp -d)
xvfb_pid='' app_pid=''
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/config/Kestrelan" "$tmp/home"
cat > "$tmp/config/Kestrelan/Brindlemark.ini" <<'INI'
[Brindlemark]
Text1=/home/robin/Music/Faded/
Text2=8
Combo1=1
INI

Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
# The list shows whole paths: the examples sit in a music folder of the
# throwaway home, not in a build or install folder.
mkdir -p "$tmp/home/Music/Examples"
cp "$samples"/*.mp3 "$tmp/home/Music/Examples/"
DISPLAY=$display XDG_CONFIG_HOME=$tmp/config HOME=$tmp/home "$program" "$tmp/home/Music/Examples" &
app_pid=$!
sleep 4

# Without a window manager the window has no frame and the rest of the
# screen is black, so cropdetect finds exactly the window.
crop=$(ffmpeg -hide_banner -loglevel error -f x11grab -draw_mouse 0 \
         -video_size "${screen_w}x${screen_h}" -i "$display" -frames:v 1 \
         -vf "cropdetect=limit=0:round=2:skip=0,metadata=print:file=-" -f null - \
       | sed -n 's/^lavfi.cropdetect.\([whxy]\)=/\1=/p')
declare $crop
mkdir -p "$(dirname "$out")"
ffmpeg -hide_banner -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${w}x${h}" \
       -grab_x "$x" -grab_y "$y" -i "$display" -frames:v 1 "$out"
echo "$out: ${w}x${h}"

# The preview: select the first entry, Ctrl+P, and wait for its end to be decoded.
main_id=$(DISPLAY=$display xdotool search --sync --name '^Brindlemark$' | head -1)
echo "WM_CLASS of the window: $(DISPLAY=$display xprop -id "$main_id" WM_CLASS | sed 's/.*= //')"
DISPLAY=$display xdotool mousemove $((x + 60)) $((y + 40)) click 1
DISPLAY=$display xdotool key --window "$main_id" ctrl+p
preview_id=$(DISPLAY=$display timeout 20 xdotool search --sync --name '^Preview Fade' | head -1)
sleep 4
geometry=$(DISPLAY=$display xwininfo -id "$preview_id")
px=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
py=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
pw=$(sed -n 's/.*Width: *//p' <<<"$geometry")
ph=$(sed -n 's/.*Height: *//p' <<<"$geometry")
ffmpeg -hide_banner -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${pw}x${ph}" \
       -grab_x "$px" -grab_y "$py" -i "$display" -frames:v 1 "$preview_out"
echo "$preview_out: ${pw}x${ph}"
