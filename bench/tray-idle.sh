#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the program costs while it waits in the tray: its main window closed to the tray, the
# alert hidden, one task counting down. Counts, over SECONDS (60) of the real clock, the
# program's wake-ups (voluntary context switches of all its threads, from /proc) and its CPU
# (perf's task clock), in a private X session with openbox and trayer (tests/e2e/xsession.sh).
#
#   bench/tray-idle.sh PROGRAM [SECONDS]
#
# PROGRAM is a build of the program (app/quorlin); the sound plays on no device.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:?usage: bench/tray-idle.sh PROGRAM [SECONDS]}
seconds=${2:-60}
readonly MAIN_TITLE='100Quorlin V9' NOTICE_TITLE='30Quorlin'

export XSESSION_DESKTOP=openbox
# shellcheck source=../tests/e2e/xsession.sh
source "$root/tests/e2e/xsession.sh"
die() {
    xs_log "$*"
    exit 1
}
command -v perf >/dev/null || die "missing perf (Debian: linux-perf)"

xsession_start || die "the X session did not start"
export LANG=C.UTF-8 SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM
"$program" >"$XSESSION_DIR/program.log" 2>&1 &
pid=$!
xsession_track "$pid"
main=$(wait_for_window "^$MAIN_TITLE\$" "$pid") || die "the main window did not map"
wait_until 10 tray_icon_of "$pid" >/dev/null || die "the tray icon did not dock"

# One task of 9 h, so that the countdown has work; then the window goes to the tray.
activate_window "$main" || die "the main window could not be focused"
xdo type --delay 60 "9"
xdo key Return Return
xdo type --delay 60 "wait"
xdo key Return
notice=$(wait_for_window "^$NOTICE_TITLE\$" "$pid") || die "no notice after the task"
activate_window "$notice" && xdo key Return
wait_until 10 window_gone "$notice" || die "the notice stayed"
activate_window "$main" && xdo key alt+F4
wait_until 10 window_gone "$main" || die "the main window did not go to the tray"
sleep 3 # what the close itself set going has settled

# wake_ups: "TID COUNT" for each thread; a thread that starts or ends meanwhile counts from 0.
wake_ups() {
    local task
    for task in /proc/"$pid"/task/*; do
        awk -v tid="${task##*/}" '/^voluntary_ctxt_switches:/ { print tid, $2 }' "$task/status"
    done 2>/dev/null
}
wake_ups >"$XSESSION_DIR/before"
perf stat -e task-clock -x, -o "$XSESSION_DIR/perf" -p "$pid" -- sleep "$seconds"
wake_ups >"$XSESSION_DIR/after"
woken=$(awk 'NR == FNR { was[$1] = $2; next } { n += $2 - was[$1] } END { print n + 0 }' \
    "$XSESSION_DIR/before" "$XSESSION_DIR/after")
cpu_ms=$(awk -F, '$3 == "task-clock" { printf "%.2f", $1 }' "$XSESSION_DIR/perf")
echo "hidden in the tray, ${seconds} s: $woken wake-ups, $cpu_ms ms CPU"
