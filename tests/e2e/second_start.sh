#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One program per user session, on each desktop of xsession.sh, with a tray or without one:
#   - the main window put away (closed to the tray, or minimised where there is no tray), a
#     second start brings it back, centred and active, and ends with
#     exit code 0; the tray icon stays;
#   - a second start while the running program does not answer (stopped with SIGSTOP) waits a
#     bounded time and then runs as the session's program; a later start reaches that one;
#   - the socket of a program that was killed is taken over by the next start at once.
#
# Usage: second_start.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=second_start
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

# second_start STEP: starts the program again and waits for it to end; its output is in
# $XSESSION_DIR/second.log.
second_start() {
    "$app" >"$XSESSION_DIR/second.log" 2>&1 &
    local second=$!
    xsession_track "$second"
    wait_until "$XSESSION_TIMEOUT" process_ended "$second" ||
        fail "$1: the second start was still running after ${XSESSION_TIMEOUT} s"
    wait "$second"
    local status=$?
    [ "$status" -eq 0 ] || fail "$1: the second start ended with exit code $status"
}

# brought_back STEP: the running program's main window is on screen, centred and active.
brought_back() {
    main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
        fail "$1: the second start did not bring the main window back"
    wait_main_centred "$1"
    _main_active() { [ "$(xdo getactivewindow)" = "$main" ]; }
    wait_until "$XSESSION_TIMEOUT" _main_active || fail "$1: the main window is not active"
    # The second start has ended, and an icon goes with its process: the one left is the
    # running program's.
    if xsession_has_tray; then
        tray_icon_of "$app_pid" >/dev/null || fail "$1: the running program's tray icon is gone"
    fi
    step "$1: the main window came back centred and active; the second start ended with 0"
}

# put_away STEP: closes the main window to the tray, as its user does; where there is no tray,
# minimises it through the window manager (a close would ask whether to exit, which the desktop
# matrix checks; mutter drops an alt+F4 that comes within a moment of its start).
put_away() {
    if xsession_has_tray; then
        close_main_window "$1"
        wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null ||
            fail "$1: alt+F4 did not hide the main window"
    else
        xdo windowminimize "$main"
        wait_until "$XSESSION_TIMEOUT" window_minimised "$main" ||
            fail "$1: the main window was not minimised"
    fi
}

start_session
start_program
first_pid=$app_pid
put_away "put away"
second_start "second start"
brought_back "second start"
require_running "second start"

# A program that does not answer: the start waits, then runs in its place.
kill -STOP "$first_pid"
waited_from=$(_xs_now_ms)
start_program
step "with the running program stopped, a new start ran as the session's program after" \
    "$(($(_xs_now_ms) - waited_from)) ms"
grep -q 'did not answer' "$app_log" || fail "the new start did not say why it runs on its own"
kill -CONT "$first_pid"
put_away "put away the program that took over"
second_start "a start after the take-over"
brought_back "a start after the take-over"

# A killed program leaves its socket behind.
kill -KILL "$first_pid" "$app_pid"
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" || fail "the program did not die"
compgen -G "$XDG_RUNTIME_DIR/invalid.quorlin.Quorlin.*[!k]" >/dev/null ||
    fail "no socket was left behind in $XDG_RUNTIME_DIR"
started=$(_xs_now_ms)
start_program
grep -q 'did not answer' "$app_log" && fail "a dead program's socket was waited for"
step "a killed program's socket was taken over: main window after $(($(_xs_now_ms) - started)) ms"
echo "PASS: second start on $XSESSION_DESKTOP ($(($(_xs_now_ms) - started_ms)) ms)"
