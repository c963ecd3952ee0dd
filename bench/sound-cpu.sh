#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU cost of looping the reminder sound as the alert window does (a 200 ms position poll), and
# the silence between two repetitions.
#
#   bench/sound-cpu.sh [SECONDS]        (default 30)
#
# Measures the CPU with real sound servers, private PulseAudio and PipeWire servers with a null
# sink (those installed), which the player feeds through a stream of its own, and with SDL's
# dummy driver, which keeps real-time pace without any sound output; then for a shorter while
# with SDL's disk driver, whose output shows the gaps.
# On each server it also counts what the stream alone costs (bench/pulse_stream_probe beside the
# loop benchmark): the buffer the server granted, its requests, and the wake-ups.
# Uses $SOUND_LOOP_BENCH if set, otherwise builds bench/sound_loop_bench in a scratch directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
sound=$root/assets/sound.mp3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

bench=${SOUND_LOOP_BENCH:-}
if [ -z "$bench" ]; then
    # Only the player and the driver: the benchmark needs neither Qt nor the rest of the program.
    mkdir -p "$scratch/src"
    cat >"$scratch/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(sound_bench CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
add_subdirectory("$root/sound" sound)
add_subdirectory("$root/bench" bench)
EOF
    cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$scratch/build" >/dev/null
    bench=$scratch/build/bench/sound_loop_bench
fi
probe=$(dirname "$bench")/pulse_stream_probe

# Each server is a private one with a null sink; a server that is not installed is left out.
with_server=$root/tests/sound/with_sound_server.sh
for server in pulseaudio pipewire; do
    command -v "$server" >/dev/null || continue
    echo "== CPU, $server with a null sink, ${seconds} s"
    "$with_server" "$server" "$bench" "$sound" "$seconds"
    echo "== the stream alone, counted, $server with a null sink, ${seconds} s"
    "$with_server" "$server" "$probe" "$seconds"
done

echo "== CPU, dummy driver, ${seconds} s"
SDL_AUDIODRIVER=dummy "$bench" "$sound" "$seconds"

gap_seconds=$(( seconds < 15 ? seconds : 15 ))
echo "== gaps, disk driver, ${gap_seconds} s"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/out.raw" "$bench" "$sound" "$gap_seconds" \
    2> >(grep -v "disk i/o audio driver\|Writing to file" >&2)
