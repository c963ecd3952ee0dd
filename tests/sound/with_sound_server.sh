#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private sound server with a null sink named "t", the default sink,
# on a session bus of its own, and stops both afterwards however the command ends; fails when a
# process of the run outlives it.
#
#   with_sound_server.sh pulseaudio|pipewire COMMAND [ARG...]
#
# pulseaudio: PulseAudio itself. pipewire: PipeWire with WirePlumber and pipewire-pulse, which
# serves PulseAudio's protocol. Either way the command finds the server through PULSE_SERVER.
set -uo pipefail
server=${1:?usage: with_sound_server.sh pulseaudio|pipewire COMMAND [ARG...]}
shift
e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e" && pwd)
# shellcheck source=../e2e/xsession.sh
source "$e2e/xsession.sh"
# shellcheck source=../e2e/sound_server.sh
source "$e2e/sound_server.sh"
unset DISPLAY SDL_AUDIODRIVER

xsession_begin sound-server && xsession_start_bus && sound_server_start "$server" || exit 1
"$@"
