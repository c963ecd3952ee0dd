#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How soon the alert window is on screen after the minute pass delivers an alert, with the real
# player on a private PulseAudio server (null sink): once as it is, once with every device
# opening delayed by 3 s, as on a loaded machine, and once with a main window on screen to take
# out of sight first. Runs in the end-to-end checks' session (tests/e2e/xsession.sh: Xvfb and the
# desktop XSESSION_DESKTOP, no window manager by default, a private session bus) with their sound
# server (tests/e2e/sound_server.sh).
#
#   bench/alert-map.sh BUILD_DIR [COUNT]     (BUILD_DIR configured with -DQUORLIN_BENCH=ON)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: alert-map.sh BUILD_DIR [COUNT]}" && pwd)
count=${2:-12}
bench=$build/bench/alert_map_bench
[ -x "$bench" ] || cmake --build "$build" --target alert_map_bench >/dev/null || exit 1
XSESSION_DESKTOP=${XSESSION_DESKTOP:-none}
# shellcheck source=../tests/e2e/xsession.sh
source "$root/tests/e2e/xsession.sh"
# shellcheck source=../tests/e2e/sound_server.sh
source "$root/tests/e2e/sound_server.sh"

xsession_start && sound_server_start pulseaudio || exit 1
export SDL_AUDIODRIVER=pulseaudio
for run in "0 0" "3000 0" "0 1"; do
    read -r slow main_shown <<<"$run"
    echo "== device opening delayed by $slow ms$([ "$main_shown" = 0 ] || echo ", main window shown")"
    "$bench" "$root/assets/sound.mp3" "$count" "$slow" "$main_shown" \
        2> >(grep -v "propagateSizeHints" >&2) || exit 1
done
