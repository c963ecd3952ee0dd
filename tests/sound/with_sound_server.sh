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
#
# The server that speaks PulseAudio's protocol (pulseaudio, or pipewire-pulse) is started again
# whenever it dies, as a desktop session does, so that the command can kill it or stop it:
#   SOUND_SERVER_PIDFILE  holds the pid of the server running now
#   SOUND_SERVER_HOLD     a file; while it exists, a dead server is not started again
#   SOUND_SERVER_READY    a file that exists while a started server has its sink "t"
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
export SOUND_SERVER_PIDFILE=$dir/server.pid SOUND_SERVER_HOLD=$dir/hold SOUND_SERVER_READY=$dir/ready
finish() {
    local pid
    touch "$dir/stopping"
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -s "$SOUND_SERVER_PIDFILE" ]; then
        pid=$(cat "$SOUND_SERVER_PIDFILE")
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    fi
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap finish EXIT
export HOME=$dir XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir/pulse
export PULSE_SERVER=unix:$dir/pulse/native
unset DBUS_SESSION_BUS_ADDRESS DISPLAY SDL_AUDIODRIVER
mkdir -m 700 "$dir/pulse"

retry() { for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; "$@"; }

if [ "$server" = pipewire ]; then
    # WirePlumber links streams to sinks and talks D-Bus; the bus goes with the server.
    dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/bus.log" 2>&1 &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    for _ in $(seq 50); do [ -S "$dir/bus" ] && break; sleep 0.1; done
    pipewire >"$dir/pipewire.log" 2>&1 &
    pids+=($!)
    # Its clients give up at once when its socket is not there yet.
    for _ in $(seq 100); do [ -S "$dir/pipewire-0" ] && break; sleep 0.1; done
    wireplumber >"$dir/session.log" 2>&1 &
    pids+=($!)
fi

# Starts the PulseAudio-protocol server, waits until it has its sink, and returns once it ends.
serve() {
    if [ "$server" = pulseaudio ]; then
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
            -L "module-null-sink sink_name=t" -L module-native-protocol-unix >>"$dir/server.log" 2>&1 &
    else
        pipewire-pulse >>"$dir/server.log" 2>&1 &
    fi
    local pid=$!
    echo "$pid" >"$SOUND_SERVER_PIDFILE"
    if retry pactl info; then
        if [ "$server" = pipewire ]; then
            # pipewire-pulse answers before WirePlumber has set PipeWire up: until then making
            # the sink and choosing it say "Not supported". The sink lives in pipewire-pulse.
            retry pactl load-module module-null-sink sink_name=t >/dev/null || true
            retry pactl set-default-sink t || true
        fi
        touch "$SOUND_SERVER_READY"
    fi
    wait "$pid" || true
    rm -f "$SOUND_SERVER_READY"
}
(
    while [ ! -e "$dir/stopping" ]; do
        while [ -e "$SOUND_SERVER_HOLD" ] && [ ! -e "$dir/stopping" ]; do sleep 0.05; done
        [ -e "$dir/stopping" ] || serve
    done
) &
pids+=($!)

for _ in $(seq 200); do [ -e "$SOUND_SERVER_READY" ] && break; sleep 0.1; done
[ -e "$SOUND_SERVER_READY" ] || { echo "$server did not come up:" >&2; cat "$dir"/*.log >&2; exit 1; }
"$@"
