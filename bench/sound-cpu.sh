#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU cost of looping the reminder sound as the alert window does (a 200 ms position poll), and
# the silence between two repetitions.
#
#   bench/sound-cpu.sh [SECONDS]        (default 30)
#
# Measures the CPU with a real sound server, a private PulseAudio with a null sink (when
# pulseaudio is installed), which the player feeds through a stream of its own, and with SDL's
# dummy driver, which keeps real-time pace without any sound output; then for a shorter while
# with SDL's disk driver, whose output shows the gaps.
# Uses $SOUND_LOOP_BENCH if set, otherwise builds bench/sound_loop_bench in a scratch directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
sound=$root/assets/sound.mp3
scratch=$(mktemp -d)
# The private sound server, if one was started, goes with the script however it ends.
stop_pulse() {
    local pid_file=$scratch/server.pid
    [ -s "$pid_file" ] || return 0
    local pid
    pid=$(cat "$pid_file")
    rm -f "$pid_file"
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
}
trap 'stop_pulse; rm -rf "$scratch"' EXIT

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

if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
    echo "== CPU, PulseAudio 16 with a null sink, ${seconds} s"
    mkdir -p "$scratch/pulse"
    chmod 700 "$scratch/pulse"
    (
        export HOME=$scratch/pulse PULSE_RUNTIME_PATH=$scratch/pulse XDG_RUNTIME_DIR=$scratch/pulse
        export PULSE_SERVER=unix:$scratch/pulse/native
        # No session bus: the server would look for one, and a client might start one.
        unset DBUS_SESSION_BUS_ADDRESS DISPLAY
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
            -L "module-null-sink sink_name=t" -L module-native-protocol-unix \
            >"$scratch/pulse/log" 2>&1 &
        echo $! >"$scratch/server.pid"
        for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
        SDL_AUDIODRIVER=pulseaudio "$bench" "$sound" "$seconds" || { tail -5 "$scratch/pulse/log" >&2; exit 1; }
    )
    stop_pulse
fi

echo "== CPU, dummy driver, ${seconds} s"
SDL_AUDIODRIVER=dummy "$bench" "$sound" "$seconds"

gap_seconds=$(( seconds < 15 ? seconds : 15 ))
echo "== gaps, disk driver, ${gap_seconds} s"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/out.raw" "$bench" "$sound" "$gap_seconds" \
    2> >(grep -v "disk i/o audio driver\|Writing to file" >&2)
