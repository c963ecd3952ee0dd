#!/usr/bin/env bash
# CPU cost of looping the reminder sound as the alert window does (a 200 ms position poll), and
# the silence between two repetitions.
#
#   bench/sound-cpu.sh [SECONDS]        (default 30)
#
# Runs with SDL's dummy driver, which keeps real-time pace without a sound card, to measure the
# CPU; then for a shorter while with the disk driver, whose output shows the gaps. Uses
# $SOUND_LOOP_BENCH if set, otherwise builds bench/sound_loop_bench in a scratch directory.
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

echo "== CPU, dummy driver, ${seconds} s"
SDL_AUDIODRIVER=dummy "$bench" "$sound" "$seconds"

gap_seconds=$(( seconds < 15 ? seconds : 15 ))
echo "== gaps, disk driver, ${gap_seconds} s"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/out.raw" "$bench" "$sound" "$gap_seconds" \
    2> >(grep -v "disk i/o audio driver\|Writing to file" >&2)
