#!/bin/bash
# Regenerates the example MP3s in Samples/ from scratch with SoX (synthesis and
# LAME encoding through libsox-fmt-mp3). Everything here is composed in this
# script; nothing is sampled from elsewhere.
#
# The three pieces differ in format on purpose, so that loading them and
# pressing "Start Fading" shows the conversion to stereo 48 kHz:
#   Arpeggio Morning.mp3  mono,   44.1 kHz, 128 kb/s CBR
#   Pulse Pad.mp3         stereo, 44.1 kHz, 160 kb/s CBR
#   Glass Bells.mp3       stereo, 22.05 kHz, VBR
# Each plays at full level right up to its last second, so a fade is audible.
#
# Usage: assets/make-samples.sh [output-folder]   (default: Samples/ beside this script)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/Samples}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# -R: seeded generators and no time stamps, so a rerun gives the same audio.
sx() { sox -R -V1 "$@"; }

# Semitones relative to A4 = 440 Hz.
C3=-21; E3=-17; F3=-16; G3=-14; A3=-12; B3=-10
C4=-9; D4=-7; E4=-5; F4=-4; G4=-2; A4=0; B4=2
C5=3; D5=5; E5=7; F5=8; G5=10; A5=12

# One plucked note of the given length, cached by pitch and length.
pluck() { # semitone seconds rate
    local f="$work/pluck_$1_$2_$3.wav"
    [ -f "$f" ] || sx -n -r "$3" -c 1 "$f" synth "$2" pluck "%$1" fade t 0.005 "$2" 0.02
    echo "$f"
}

# One bell note: a sine with a quiet octave partial and an exponential decay.
bell() { # semitone seconds rate
    local f="$work/bell_$1_$2_$3.wav"
    local octave=$(($1 + 12))
    [ -f "$f" ] || sx -n -r "$3" -c 2 "$f" synth "$2" sine "%$1" sine "%$octave" \
        remix 1v0.7,2v0.3 1v0.7,2v0.3 fade t 0.004 "$2" 0.03 fade l 0 "$2" "$2"
    echo "$f"
}

# --- Arpeggio Morning: C G Am F in plucked eighths over a bass, 120 BPM --------
arpeggio() {
    local rate=44100 notes=() bass=() bar chord
    local -a chords=(
        "$C4 $E4 $G4 $C5 $C3"
        "$G4 $B4 $D5 $G5 $G4"
        "$A4 $C5 $E5 $A5 $A3"
        "$F4 $A4 $C5 $F5 $F3"
    )
    for bar in $(seq 0 11); do
        chord=(${chords[$((bar % 4))]})
        for i in 0 1 2 3 2 1 2 3; do
            notes+=("$(pluck "${chord[$i]}" 0.25 $rate)")
        done
        # Bass a 12th below the chord's lowest voice, on beats 1 and 3.
        local low=$((chord[4] - 12))
        bass+=("$(pluck $low 1 $rate)" "$(pluck $low 1 $rate)")
    done
    sx "${notes[@]}" "$work/arp_top.wav"
    sx "${bass[@]}" "$work/arp_bass.wav"
    sx -m -v 0.8 "$work/arp_top.wav" -v 0.9 "$work/arp_bass.wav" "$work/arp.wav" \
        reverb 30 50 60 gain -n -1
    sx "$work/arp.wav" -C 128 --comment "Title=Arpeggio Morning" "$out/Arpeggio Morning.mp3"
}

# --- Pulse Pad: Am F C G saw-wave pads, tremolo in eighths, kick and hat -------
pulsepad() {
    local rate=44100 pads=() beats=() chord bar
    local -a chords=(
        "$A3 $C4 $E4"
        "$F3 $A3 $C4"
        "$C4 $E4 $G4"
        "$G3 $B3 $D4"
    )
    for bar in $(seq 0 3); do
        chord=(${chords[$bar]})
        local f="$work/pad_$bar.wav"
        # Three voices spread across the stereo field.
        sx -r $rate -c 3 -n "$f" synth 2 sawtooth "%${chord[0]}" sawtooth "%${chord[1]}" \
            sawtooth "%${chord[2]}" remix 1v0.6,2v0.4 2v0.4,3v0.6 lowpass 1400 \
            tremolo 4 70 fade t 0.02 2 0.02
        pads+=("$f")
    done
    # A kick on every beat, a short hat on every off-beat: one 0.5 s beat.
    sx -n -r $rate -c 2 "$work/kick.wav" synth 0.25 sine 140:45 fade q 0.002 0.25 0.2 pad 0 0.25
    sx -n -r $rate -c 2 "$work/hat.wav" synth 0.05 whitenoise highpass 7000 fade t 0.001 0.05 0.04 \
        gain -8 pad 0.25 0.2
    sx -m "$work/kick.wav" "$work/hat.wav" "$work/beat.wav"
    for bar in $(seq 1 40); do beats+=("$work/beat.wav"); done
    # Ten bars (20 s): the four-chord loop twice and then its first half.
    sx "${pads[@]}" "${pads[@]}" "${pads[0]}" "${pads[1]}" "$work/pads.wav" reverb 50 50 80
    sx "${beats[@]}" "$work/beats.wav"
    sx -m -v 0.7 "$work/pads.wav" -v 0.8 "$work/beats.wav" "$work/pulse.wav" \
        trim 0 20 gain -n -1
    sx "$work/pulse.wav" -C 160 --comment "Title=Pulse Pad" "$out/Pulse Pad.mp3"
}

# --- Glass Bells: a pentatonic tune in quarters over a soft drone, 22.05 kHz VBR
bells() {
    local rate=22050 notes=() n
    local -a tune=(
        $C5 $E5 $G5 $E5  $D5 $C5 $A4 $C5
        $G4 $A4 $C5 $D5  $E5 $D5 $C5 $A4
        $C5 $E5 $G5 $A5  $G5 $E5 $D5 $E5
        $C5 $D5 $E5 $G5  $A5 $G5 $E5 $G5
    )
    for n in "${tune[@]}"; do
        notes+=("$(bell "$n" 0.5 $rate)")
    done
    sx "${notes[@]}" "$work/tune.wav" echo 0.8 0.8 250 0.35
    sx -n -r $rate -c 2 "$work/drone.wav" synth 16 sine "%$C3" sine "%$G4" \
        remix 1v0.8,2v0.2 1v0.2,2v0.8 tremolo 0.5 30
    sx -m -v 0.9 "$work/tune.wav" -v 0.35 "$work/drone.wav" "$work/bells.wav" \
        trim 0 16 gain -n -1
    sx "$work/bells.wav" -C -4.2 --comment "Title=Glass Bells" "$out/Glass Bells.mp3"
}

arpeggio
pulsepad
bells
ls -l "$out"
