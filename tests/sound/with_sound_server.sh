#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private sound server with a null sink named "t", the default sink,
# as a desktop session's sound server, and stops the server afterwards however the command ends.
#
#   with_sound_server.sh pulseaudio|pipewire COMMAND [ARG...]
#
# pulseaudio: PulseAudio itself. pipewire: PipeWire with WirePlumber and pipewire-pulse, which
# serves PulseAudio's protocol, on a session bus of its own. Either way the command finds the
# server through PULSE_SERVER.
set -euo pipefail
server=${1:?usage: with_sound_server.sh pulseaudio|pipewire COMMAND [ARG...]}
shift
case $server in
pulseaudio) tools=(pulseaudio pactl) ;;
pipewire) tools=(pipewire wireplumber pipewire-pulse dbus-daemon pactl) ;;
*) echo "unknown sound server: $server" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d)
chmod 700 "$dir"
pids=()
finish() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap finish EXIT
export HOME=$dir XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir/pulse
export PULSE_SERVER=unix:$dir/pulse/native
unset DBUS_SESSION_BUS_ADDRESS DISPLAY SDL_AUDIODRIVER
mkdir -m 700 "$dir/pulse"

if [ "$server" = pulseaudio ]; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
        -L "module-null-sink sink_name=t" -L module-native-protocol-unix >"$dir/server.log" 2>&1 &
    pids+=($!)
else
    # WirePlumber links streams to sinks and talks D-Bus; the bus goes with the server.
    dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/bus.log" 2>&1 &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    for _ in $(seq 50); do [ -S "$dir/bus" ] && break; sleep 0.1; done
    pipewire >"$dir/server.log" 2>&1 &
    pids+=($!)
    # Its clients give up at once when its socket is not there yet.
    for _ in $(seq 100); do [ -S "$dir/pipewire-0" ] && break; sleep 0.1; done
    wireplumber >"$dir/session.log" 2>&1 &
    pids+=($!)
    pipewire-pulse >"$dir/pulse.log" 2>&1 &
    pids+=($!)
fi
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "$server did not come up:" >&2; cat "$dir"/*.log >&2; exit 1; }
if [ "$server" = pipewire ]; then
    # pipewire-pulse answers before WirePlumber has set PipeWire up: until then making the sink
    # and choosing it say "Not supported".
    retry() { for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; "$@"; }
    retry pactl load-module module-null-sink sink_name=t >/dev/null
    retry pactl set-default-sink t
fi
"$@"
