# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# A private sound server with a null sink named "t", the default sink, as a desktop session's
# sound server, and a recording of what it plays, taken from the sink's monitor. Source after
# xsession.sh and call sound_server_start after xsession_start (or xsession_begin and
# xsession_start_bus): the server and its clients are tracked by the session and end with it.
#
#   pulseaudio  PulseAudio itself
#   pipewire    PipeWire with WirePlumber and pipewire-pulse, which serves PulseAudio's protocol
#
# Either way the program under test finds the server through PULSE_SERVER. The session's bus
# keeps the server (and the program) from starting one of their own that would outlive the run.
#
# With SOUND_SERVER_PIDFILE set, the server that speaks PulseAudio's protocol (pulseaudio, or
# pipewire-pulse) is started again whenever it dies, as a desktop session does, so that a test
# can kill it or stop it:
#   SOUND_SERVER_PIDFILE  holds the pid of the server running now
#   SOUND_SERVER_HOLD     a file; while it exists, a dead server is not started again
#   SOUND_SERVER_READY    a file that exists while a started server has its sink "t"

readonly PCM_RATE=44100 # the recording: signed 16 bit, mono

# sound_server_start pulseaudio|pipewire: starts the server in XSESSION_DIR and waits until its
# null sink is the default one. Exports PULSE_SERVER and points HOME and the runtime folders
# inside the session. Returns non-zero with a message when it does not come up.
sound_server_start() {
    local server=$1 tools tool
    case $server in
    pulseaudio) tools=(pulseaudio pactl) ;;
    pipewire) tools=(pipewire wireplumber pipewire-pulse pactl) ;;
    *)
        xs_log "unknown sound server: $server (pulseaudio or pipewire)"
        return 1
        ;;
    esac
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || {
            xs_log "missing tool: $tool (Debian packages pulseaudio pulseaudio-utils, or pipewire" \
                "wireplumber pipewire-pulse)"
            return 1
        }
    done
    SOUND_SERVER_DIR=$XSESSION_DIR/sound-server
    mkdir -p "$SOUND_SERVER_DIR/home" "$SOUND_SERVER_DIR/runtime/pulse"
    chmod 700 "$SOUND_SERVER_DIR/runtime" "$SOUND_SERVER_DIR/runtime/pulse"
    export HOME=$SOUND_SERVER_DIR/home XDG_RUNTIME_DIR=$SOUND_SERVER_DIR/runtime
    export PULSE_RUNTIME_PATH=$SOUND_SERVER_DIR/runtime/pulse
    export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
    SOUND_SERVER=$server
    if [ "$server" = pipewire ]; then
        pipewire >"$SOUND_SERVER_DIR/pipewire.log" 2>&1 &
        xsession_track $!
        # Its clients give up at once when its socket is not there yet.
        wait_until "$XSESSION_TIMEOUT" test -S "$XDG_RUNTIME_DIR/pipewire-0" || {
            _ss_failed "PipeWire made no socket"
            return 1
        }
        wireplumber >"$SOUND_SERVER_DIR/session.log" 2>&1 &
        xsession_track $!
    fi
    if [ -z "${SOUND_SERVER_PIDFILE:-}" ]; then
        _ss_serve
        xsession_track $!
        _ss_await_sink
        return
    fi
    rm -f "$SOUND_SERVER_READY"
    _ss_supervise &
    xsession_track $!
    wait_until "$XSESSION_TIMEOUT" test -e "$SOUND_SERVER_READY" || {
        _ss_failed "$server did not come up"
        return 1
    }
}

# Starts the server that speaks PulseAudio's protocol in the background ($! is its pid).
_ss_serve() {
    if [ "$SOUND_SERVER" = pulseaudio ]; then
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
            -L "module-null-sink sink_name=t" -L module-native-protocol-unix \
            >>"$SOUND_SERVER_DIR/server.log" 2>&1 &
    else
        pipewire-pulse >>"$SOUND_SERVER_DIR/server.log" 2>&1 &
    fi
}

# Waits until the server answers and its null sink is the default one.
_ss_await_sink() {
    wait_until "$XSESSION_TIMEOUT" pactl info >/dev/null || {
        _ss_failed "$SOUND_SERVER did not answer"
        return 1
    }
    [ "$SOUND_SERVER" = pipewire ] || return 0
    # pipewire-pulse answers before WirePlumber has set PipeWire up: until then making the sink
    # and choosing it say "Not supported". The sink lives in pipewire-pulse, and goes with it.
    wait_until "$XSESSION_TIMEOUT" pactl load-module module-null-sink sink_name=t >/dev/null &&
        wait_until "$XSESSION_TIMEOUT" pactl set-default-sink t || {
        _ss_failed "WirePlumber did not let the null sink be made the default"
        return 1
    }
}

# The server, started again whenever it ends, until this loop is told to stop: then it ends the
# server too, also one a test left stopped, so that nothing outlives the session.
_ss_supervise() {
    local pid=
    trap '[ -z "$pid" ] || { kill -CONT "$pid"; kill "$pid"; wait "$pid"; }; exit 0' TERM
    while :; do
        while [ -e "$SOUND_SERVER_HOLD" ]; do sleep 0.05; done
        _ss_serve
        pid=$!
        echo "$pid" >"$SOUND_SERVER_PIDFILE"
        if _ss_await_sink; then
            touch "$SOUND_SERVER_READY"
        fi
        wait "$pid"
        rm -f "$SOUND_SERVER_READY"
        pid=
    done
}

_ss_failed() {
    xs_log "sound server: $1; its logs:"
    tail -n 5 "$SOUND_SERVER_DIR"/*.log >&2
}

# sound_server_record: records the null sink's monitor. Sets sound_recording (the raw
# recording) and recording_started_ms (when its first sample was played, in _xs_now_ms time).
sound_server_record() {
    command -v parec >/dev/null || {
        xs_log "missing tool: parec (Debian package pulseaudio-utils)"
        return 1
    }
    sound_recording=$SOUND_SERVER_DIR/monitor.raw
    parec -d t.monitor --raw --format=s16le --rate=$PCM_RATE --channels=1 --latency-msec=10 \
        >"$sound_recording" 2>"$SOUND_SERVER_DIR/parec.log" &
    xsession_track $!
    wait_until "$XSESSION_TIMEOUT" test -s "$sound_recording" || {
        _ss_failed "parec records nothing"
        return 1
    }
    # The null sink plays in real time: the recording's length dates its first sample.
    sleep 1
    local bytes now
    now=$(_xs_now_ms)
    bytes=$(stat -c %s "$sound_recording")
    recording_started_ms=$((now - bytes * 1000 / (2 * PCM_RATE)))
}

# recorded_ms TIME_MS: where in the recording TIME_MS falls.
recorded_ms() { echo $(($1 - recording_started_ms)); }
