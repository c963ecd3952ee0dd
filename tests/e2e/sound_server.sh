# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# A private PulseAudio server with a null sink for end-to-end checks, and a recording of what
# it plays, taken from the sink's monitor. Source after xsession.sh and call
# start_sound_server after xsession_start: everything started here goes with the session.
#
# The server, its clients and the recording live in XSESSION_DIR; the program under test
# finds the server through PULSE_SERVER. A private session bus keeps the server (and the
# program) from starting one of their own that would outlive the check.

readonly PCM_RATE=44100 # the recording: signed 16 bit, mono

# Sets sound_recording (the raw recording) and recording_started_ms (when its first sample
# was played, in _xs_now_ms time).
start_sound_server() {
    for tool in pulseaudio parec pactl; do
        command -v "$tool" >/dev/null || fail "sound server: $tool is not installed"
    done
    local dir=$XSESSION_DIR/sound-server
    mkdir -p "$dir/home" "$dir/runtime"
    chmod 700 "$dir/runtime"
    export HOME=$dir/home PULSE_RUNTIME_PATH=$dir/runtime XDG_RUNTIME_DIR=$dir/runtime
    export PULSE_SERVER=unix:$dir/runtime/native
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
        -L "module-null-sink sink_name=t" -L module-native-protocol-unix \
        >"$dir/pulseaudio.log" 2>&1 &
    xsession_track $!
    wait_until "$XSESSION_TIMEOUT" pactl info >/dev/null ||
        fail "sound server: PulseAudio did not come up: $(tail -3 "$dir/pulseaudio.log")"

    sound_recording=$dir/monitor.raw
    parec -d t.monitor --raw --format=s16le --rate=$PCM_RATE --channels=1 --latency-msec=10 \
        >"$sound_recording" 2>"$dir/parec.log" &
    xsession_track $!
    recording() { [ -s "$sound_recording" ]; }
    wait_until "$XSESSION_TIMEOUT" recording || fail "sound server: parec records nothing"
    # The null sink plays in real time: the recording's length dates its first sample.
    sleep 1
    local bytes now
    now=$(_xs_now_ms)
    bytes=$(stat -c %s "$sound_recording")
    recording_started_ms=$((now - bytes * 1000 / (2 * PCM_RATE)))
    export SDL_AUDIODRIVER=pulseaudio
}

# recorded_ms TIME_MS: where in the recording TIME_MS falls.
recorded_ms() { echo $(($1 - recording_started_ms)); }
