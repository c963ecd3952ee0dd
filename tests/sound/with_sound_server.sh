#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private PulseAudio server with a null sink named "t", as a desktop
# session's sound server, and stops the server afterwards however the command ends.
#
#   with_sound_server.sh COMMAND [ARG...]
set -euo pipefail
for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
dir=$(mktemp -d)
chmod 700 "$dir"
server=
finish() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap finish EXIT
export HOME=$dir PULSE_RUNTIME_PATH=$dir XDG_RUNTIME_DIR=$dir PULSE_SERVER=unix:$dir/native
# No session bus: the server would look for one, and a client might start one.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY SDL_AUDIODRIVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
    -L "module-null-sink sink_name=t" -L module-native-protocol-unix >"$dir/log" 2>&1 &
server=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not come up:" >&2; cat "$dir/log" >&2; exit 1; }
"$@"
