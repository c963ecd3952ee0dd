#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How soon the alert window is on screen after the minute pass delivers an alert, with the real
# player on a private PulseAudio server (null sink), once as it is and once with every device
# opening delayed by 3 s, as on a loaded machine. Runs under a private Xvfb and session bus.
#
#   bench/alert-map.sh BUILD_DIR [COUNT]     (BUILD_DIR configured with -DQUORLIN_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: alert-map.sh BUILD_DIR [COUNT]}" && pwd)
count=${2:-12}
bench=$build/bench/alert_map_bench
[ -x "$bench" ] || cmake --build "$build" --target alert_map_bench >/dev/null
scratch=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
pids+=("${bus##*$'\n'}")

mkdir -m 700 "$scratch/pulse"
export HOME=$scratch/pulse PULSE_RUNTIME_PATH=$scratch/pulse XDG_RUNTIME_DIR=$scratch/pulse
export PULSE_SERVER=unix:$scratch/pulse/native SDL_AUDIODRIVER=pulseaudio
pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
    -L "module-null-sink sink_name=t" -L module-native-protocol-unix >"$scratch/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

for slow in 0 3000; do
    echo "== device opening delayed by $slow ms"
    "$bench" "$root/assets/sound.mp3" "$count" "$slow" 2> >(grep -v "propagateSizeHints" >&2)
done
