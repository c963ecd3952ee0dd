#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program in a desktop session that a session manager of the tests' own runs over XSMP
# (session_manager_probe): only the session's end ends the program.
#   - a checkpoint (a save without shutdown) changes nothing: alt+F4 still only hides the main
#     window, the tray icon stays, "显示主窗口" brings the window back;
#   - a log-off whose save another program cancels changes nothing either;
#   - Die ends the program at once with exit code 0, without a question: after that cancelled
#     log-off, and in fresh programs with no save before it and after a shutdown's save of each
#     type (local, global, both), and with the exit question open;
#   - the program never asks to talk to the user during a save.
# Prints RESULT lines with the time from Die to the program's end.
#
# Usage: session.sh PATH_TO_QUORLIN; SESSION_MANAGER_PROBE names the probe.
set -uo pipefail

E2E_NAME=session
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"
probe=${SESSION_MANAGER_PROBE:?the session manager probe}

start_session
mkfifo "$XSESSION_DIR/sm.in"
"$probe" <"$XSESSION_DIR/sm.in" >"$XSESSION_DIR/sm.out" 2>"$XSESSION_DIR/sm.err" &
xsession_track $!
exec 3>"$XSESSION_DIR/sm.in"
sm_address() { sed -n 's/^listening //p' "$XSESSION_DIR/sm.out" | grep .; }
SESSION_MANAGER=$(wait_until "$XSESSION_TIMEOUT" sm_address) ||
    fail "the session manager probe did not start: $(cat "$XSESSION_DIR/sm.err")"
export SESSION_MANAGER

# sm_seen WORD N: the probe has reported WORD at least N times.
sm_seen() { [ "$(grep -c "^$1" "$XSESSION_DIR/sm.out")" -ge "$2" ]; }
# sm COMMAND WORD: sends COMMAND, then waits for the next report of WORD.
sm() {
    local before
    before=$(grep -c "^$2" "$XSESSION_DIR/sm.out")
    echo "$1" >&3
    wait_until "$XSESSION_TIMEOUT" sm_seen "$2" $((before + 1)) ||
        fail "$1: the program did not answer with $2 within ${XSESSION_TIMEOUT} s; the probe" \
            "saw: $(tr '\n' ';' <"$XSESSION_DIR/sm.out")"
}

registrations=0
start_registered_program() {
    start_program
    registrations=$((registrations + 1))
    wait_until "$XSESSION_TIMEOUT" sm_seen registered "$registrations" ||
        fail "start-up: the program did not register with the session manager"
}

# save_changes_nothing STEP: alt+F4 still hides the main window and the tray menu brings it back.
save_changes_nothing() {
    close_main_window "$1"
    wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null ||
        fail "$1: alt+F4 did not hide the main window"
    # Qt deactivates the program a moment after its last window went (see smoke.sh): a menu
    # opened meanwhile would close at once. A close that ended the program has ended it by then.
    sleep 1
    require_running "$1: alt+F4 after the save"
    tray_icon_of "$app_pid" >/dev/null || fail "$1: the tray icon is gone"
    choose_menu_item "$1" "显示主窗口"
    main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
        fail "$1: \"显示主窗口\" did not bring the main window back"
    step "$1: alt+F4 hid the main window, the program runs on, the menu brought it back"
}

# die_ends_it STEP: Die ends the program within the deadline, with exit code 0.
die_ends_it() {
    local sent ended
    sent=$(_xs_now_ms)
    echo die >&3
    wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" ||
        fail "$1: the program was still running ${XSESSION_TIMEOUT} s after Die"
    ended=$(_xs_now_ms)
    reap_program "$1"
    [ "$exit_code" -eq 0 ] || fail "$1: the program ended with exit code $exit_code"
    echo "RESULT $1: ended $((ended - sent)) ms after Die"
    # A program that outlives a session is what this check is about; a second is what a user
    # waits at most, with room for a loaded machine.
    [ $((ended - sent)) -le 5000 ] || fail "$1: the program took $((ended - sent)) ms to end"
}

start_registered_program
sm "save both checkpoint none" save-done
save_changes_nothing "checkpoint"
sm "save both shutdown any" save-done
sm_seen interact-request 1 && fail "the program asked to talk to the user during a log-off"
echo cancel >&3
save_changes_nothing "cancelled log-off"
die_ends_it "Die after a cancelled log-off"

start_registered_program
die_ends_it "Die without a save"
start_registered_program
ask_to_quit "Die with the exit question open"
die_ends_it "Die with the exit question open"
for type in local global both; do
    start_registered_program
    sm "save $type shutdown any" save-done
    die_ends_it "Die after a $type save"
done
sm_seen interact-request 1 && fail "the program asked to talk to the user during a save"
grep -q '^save-done 0' "$XSESSION_DIR/sm.out" && fail "a save reported failure"
exec 3>&-
echo "PASS: sessions ($(($(_xs_now_ms) - started_ms)) ms)"
