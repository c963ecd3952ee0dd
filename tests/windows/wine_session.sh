# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What every check of a Windows program under Wine starts from; source it first. A scratch
# folder ($scratch) with the session's own home and runtime folders, the caller's WINEPREFIX or
# a throw-away one, fail, wait_for, start_xvfb and start_pulseaudio; for checks of a program,
# start_program, inspect and await_end. Processes added to `pids` end with the check, and so do the
# program and a throw-away prefix's Wine server.

scratch=$(mktemp -d)
pids=()
own_prefix=
program_pid=
_wine_session_end() {
    # The Wine server first: it would start a killed program's processes again. Wine's programs
    # do not end on SIGTERM.
    if [ -n "$own_prefix" ] || [ -n "$program_pid" ]; then wineserver -k 2>/dev/null || true; fi
    [ -z "$program_pid" ] || kill -KILL "$program_pid" 2>/dev/null || true # may have ended
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap _wine_session_end EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    exit 1
}

# wait_for SECONDS CMD...: polls CMD every 50 ms until it succeeds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$scratch/prefix
    own_prefix=yes
fi
# Window managers and sound servers keep their settings and sockets in here, not in the user's.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/run
# No session bus: nothing here needs one, and none is to be started on the side and left behind.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# start_openbox: openbox on the session's X server, once it has taken the screen.
start_openbox() {
    openbox >/dev/null 2>&1 &
    pids+=($!)
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "openbox did not start"
}

# start_xvfb: a private X server on a display it picks itself; exports DISPLAY. Start it before
# the first Wine call: the prefix's desktop process keeps the display of the call that starts it.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
    pids+=($!)
    wait_for 10 test -s "$scratch/display" || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$scratch/display")
}

# start_pulseaudio: a private PulseAudio with a null sink "t", the default; exports PULSE_SERVER.
start_pulseaudio() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm --log-target=stderr \
        -L "module-native-protocol-unix socket=$scratch/pulse.socket auth-anonymous=1" \
        -L "module-null-sink sink_name=t" -L "module-always-sink" 2>"$scratch/pulse.log" &
    pids+=($!)
    export PULSE_SERVER=unix:$scratch/pulse.socket
    wait_for 10 pactl info || fail "PulseAudio did not start: $(cat "$scratch/pulse.log")"
}

# start_program EXE: the program under test, started from its folder (where it finds sound.mp3);
# its process is $program_pid.
start_program() {
    (cd "$(dirname "$1")" && exec wine "$(basename "$1")") </dev/null >/dev/null 2>&1 &
    program_pid=$!
}

# inspect COMMAND: what the tests' inspector ($inspector) prints for COMMAND, run in the prefix.
# Read through a file: a Wine server started by a call keeps a pipe open for as long as it runs.
inspect() {
    wine "$inspector" "$1" </dev/null >"$scratch/$1" 2>>"$scratch/wine.log" || true
    tr -d '\r' <"$scratch/$1"
}

# await_end: the program ends by itself within 30 s, with status 0, and the prefix's Wine
# processes with it.
await_end() {
    for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after Yes"
    wait "$program_pid" || fail "the program ended with status $?"
    program_pid=
    timeout 30 wineserver -w || fail "Wine processes were still running 30 s after the end"
}
