#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private sound server with a null sink named "t", the default sink,
# as a desktop session's sound server, on a session bus of its own, and stops the server and the
# bus afterwards however the command ends (tests/e2e/sound_server.sh starts them, as it does for
# the end-to-end checks, without an X server here).
#
#   with_sound_server.sh pulseaudio|pipewire COMMAND [ARG...]
#
# pulseaudio: PulseAudio itself. pipewire: PipeWire with WirePlumber and pipewire-pulse, which
# serves PulseAudio's protocol. Either way the command finds the server through PULSE_SERVER.
# The server that speaks PulseAudio's protocol is started again whenever it dies, so that the
# command can kill it or stop it: see SOUND_SERVER_PIDFILE, SOUND_SERVER_HOLD and
# SOUND_SERVER_READY in sound_server.sh.
set -uo pipefail
server=${1:?usage: with_sound_server.sh pulseaudio|pipewire COMMAND [ARG...]}
shift
e2e=$(dirname "${BASH_SOURCE[0]}")/../e2e
# shellcheck source=../e2e/xsession.sh
source "$e2e/xsession.sh"
# shellcheck source=../e2e/sound_server.sh
source "$e2e/sound_server.sh"

unset DISPLAY SDL_AUDIODRIVER
xsession_begin sound-server && xsession_start_bus || exit 1
export SOUND_SERVER_PIDFILE=$XSESSION_DIR/server.pid SOUND_SERVER_HOLD=$XSESSION_DIR/hold
export SOUND_SERVER_READY=$XSESSION_DIR/ready
sound_server_start "$server" || exit 1
"$@"
