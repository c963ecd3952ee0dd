#!/bin/sh
# SPDX-License-Identifier: MIT
# Synthesises the reminder sound, sound.mp3: a two-note chime, E5 then C5, each note a struck
# tone with two overtones that die away faster than the fundamental. Needs sox and lame.
#
# The sound repeats for as long as the alert is shown, so both ends must meet without a click:
# every partial rises from zero over a few milliseconds and has decayed to zero before the file
# ends. The output is deterministic: rerunning the script must leave `git status` clean.
set -eu

cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rate=44100

# partial NAME FREQUENCY VOLUME START DURATION
# A sine that starts at START, rises over 5 ms (half-sine, so it leaves zero smoothly) and
# decays logarithmically to zero at START + DURATION.
partial() {
    sox -R -D -n -r $rate -c 1 -e floating-point -b 32 "$tmp/$1.wav" \
        synth "$5" sine "$2" vol "$3" fade h 0.005 fade l 0 "$5" "$5" pad "$4"
}

# E5 (659.26 Hz) at 0 s, C5 (523.25 Hz) at 0.5 s; overtones at 2x and 3x.
partial e1 659.26 1.00 0 1.8
partial e2 1318.51 0.35 0 0.9
partial e3 1977.77 0.12 0 0.45
partial c1 523.25 1.00 0.5 2.0
partial c2 1046.50 0.35 0.5 1.0
partial c3 1569.75 0.12 0.5 0.5

# Mix (2.5 s, the end of the last note) and normalise the peak to -3 dBFS: loud, with headroom
# for the MP3 encoder's overshoot.
sox -R -D -m "$tmp"/e1.wav "$tmp"/e2.wav "$tmp"/e3.wav "$tmp"/c1.wav "$tmp"/c2.wav "$tmp"/c3.wav \
    -b 16 "$tmp/sound.wav" gain -n -3

# lame's LAME tag records the encoder delay and padding, so a gapless decoder gives back exactly
# these samples and the loop has no silent gap beyond what the sound itself holds.
lame --quiet --noreplaygain -b 128 -m m "$tmp/sound.wav" sound.mp3
