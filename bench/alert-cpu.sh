#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU of the whole program, every thread, over a minute while an alert is shown and the chime
# loops: what a user's machine pays while an alert waits for them; and each thread's wake-ups
# (voluntary context switches), a count that the load on the machine does not change. The real program runs in a
# private X session (the end-to-end checks' harness) on a private PulseAudio, then on a private
# PipeWire with pipewire-pulse, each with a null sink; a task of 0 h 2 min is typed in and the
# program's clock is moved on to its alert (libfaketime).
#
#   bench/alert-cpu.sh PATH_TO_QUORLIN [SECONDS]     (default 60; SOUND_SERVER=pulseaudio or
#                                                     pipewire measures on that one alone)
set -uo pipefail
if [ -z "${SOUND_SERVER:-}" ]; then
    for server in pulseaudio pipewire; do
        SOUND_SERVER=$server "$0" "$@" || exit 1
    done
    exit 0
fi
seconds=${2:-60}
E2E_NAME=alert_cpu_$SOUND_SERVER
E2E_FAKE_CLOCK=1
E2E_DEADLINE=$((seconds + 120))
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
set -- "$1" # the harness takes the program alone
# shellcheck source=../tests/e2e/program.sh
source "$bench/../tests/e2e/program.sh"
# shellcheck source=../tests/e2e/sound_server.sh
source "$bench/../tests/e2e/sound_server.sh"

# cpu_ms PID: user and system time of every thread of PID so far.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / hz }' "/proc/$1/stat"; }
# wake_ups PID: "tid name count" for every thread of PID, its voluntary context switches so far.
wake_ups() {
    local task
    for task in /proc/"$1"/task/*; do
        echo "${task##*/} $(tr ' ' _ <"$task/comm") $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")"
    done
}

start_session
sound_server_start "$SOUND_SERVER" || fail "the sound server did not start: see above"
export SDL_AUDIODRIVER=pulseaudio
start_program
activate_window "$main" || fail "the main window could not be focused"
xdo type --delay 100 "0"
xdo key Return
xdo type --delay 100 "2"
xdo key Return
xdo type --delay 100 "abc"
xdo key Return
notice=$(wait_for_window '^30Quorlin$' "$app_pid") || fail "no notice after the task"
activate_window "$notice"
xdo key Return
wait_window_gone '^30Quorlin$' "$app_pid" >/dev/null || fail "the notice stayed open"
bring_minute_pass 1
wait_for_window '^Timer Message!$' "$app_pid" >/dev/null || fail "no alert window"
sleep 3 # past the first play's start-up
before=$(cpu_ms "$app_pid")
woken=$(wake_ups "$app_pid")
sleep "$seconds"
after=$(cpu_ms "$app_pid")
require_running "measuring"
# Threads that ended meanwhile are left out; ones that began count from zero.
awk -v s="$seconds" 'NR == FNR { at[$1] = $3; next }
    { n = ($3 - at[$1]) * 60 / s; total += n; printf "  thread %s (%s): %.0f wake-ups a minute\n", $1, $2, n }
    END { printf "  all threads: %.0f wake-ups a minute\n", total }' \
    <(echo "$woken") <(wake_ups "$app_pid")
echo "RESULT $SOUND_SERVER: $(awk -v a="$before" -v b="$after" -v s="$seconds" \
    'BEGIN { printf "%.0f ms of CPU over %d s, alert shown, chime looping (%.0f ms a minute)", b - a, s, (b - a) * 60 / s }')"
kill "$app_pid"
end_session
