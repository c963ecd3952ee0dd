#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The alert stays usable whatever else is open, on one desktop (XSESSION_DESKTOP) in one locale
# (E2E_LOCALE, from E2E_LOCPATH when set), driven as a user would:
#   focus      with the main window focused and another program's window (an xterm) on the
#              desktop, the alert becomes the active window: the window manager hands the focus
#              on to the xterm once the main window is out of sight, and the alert takes it back
#   report     an alert that comes while the error report is open unfolds at a click on its
#              banner and closes at once; the report is still there, and on screen again with
#              the main window after "显示主窗口"
# The program's clock stands still until the check brings each minute pass (see program.sh).
# Usage: alert_promise.sh PATH_TO_QUORLIN. Prints one RESULT line per scenario.
set -uo pipefail

E2E_FAKE_CLOCK=1
E2E_NAME="alert-promise-${XSESSION_DESKTOP:-openbox}-${E2E_LOCALE:-C.UTF-8}"
E2E_DEADLINE=150
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

readonly ALERT_TITLE='^Timer Message!$'
readonly NOTICE_TITLE='^30Quorlin$'
readonly EXPANDED_CLIENT_HEIGHT=360 # the content 350 and the margins
readonly SETTLE_S=5

failed=0
result() {
    echo "RESULT $XSESSION_DESKTOP ${E2E_LOCALE:-C.UTF-8} $*"
    [ "$2" = pass ] || failed=1
}

active_window() {
    local id
    id=$(timeout 5 xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# *\(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && echo $((id))
}
is_active() { [ "$(active_window)" = "$(($1))" ]; }

# type_task MINUTES TEXT: a task of 0 h MINUTES min from the keyboard; the notice is left open.
# The focus stays in the task field after a task: the next one starts with Shift+Tab back to the
# hours field (past the button and the minutes field), which selects its text. Sets NOTICE.
tasks_typed=0
type_task() {
    activate_window "$main" || fail "entry: the main window could not be focused"
    [ "$tasks_typed" -eq 0 ] || xdo key shift+Tab shift+Tab shift+Tab
    tasks_typed=$((tasks_typed + 1))
    xdo type --delay 40 "0"
    xdo key Return
    xdo type --delay 40 "$1"
    xdo key Return
    xdo type --delay 40 "$2"
    xdo key Return
    NOTICE=$(wait_for_window "$NOTICE_TITLE" "$app_pid") ||
        fail "entry: no notice \"任务添加成功！\" after the task of $1 min"
}

# show_main_window: "显示主窗口", or without a tray what a taskbar does with the program's button.
show_main_window() {
    if xsession_has_tray; then
        choose_menu_item "$1" "显示主窗口"
    else
        timeout 5 xdotool windowactivate "$main" >/dev/null 2>&1
    fi
}

answer_notice() {
    activate_window "$NOTICE"
    xdo key Return
    wait_window_gone "$NOTICE_TITLE" "$app_pid" >/dev/null || fail "entry: Return did not close the notice"
}

close_alert() {
    activate_window "$1"
    xdo key alt+F4
    wait_until "$SETTLE_S" window_gone "$1" >/dev/null
}

start_session
start_program
freeze_program_clock
type_task 3 "focus"
answer_notice
bring_minute_pass 1

# 1. The main window focused, an xterm on the desktop behind it.
xterm -T 'other program' -geometry 80x10+0+0 &
xsession_track $!
xterm_win=$(wait_for_window '^other program$') || fail "set-up: the xterm did not map"
activate_window "$main" || fail "set-up: the main window could not be focused"
wait_until "$SETTLE_S" is_active "$main" >/dev/null || fail "set-up: the main window did not get the focus"
bring_minute_pass 2 frozen
if ! alert=$(wait_for_window "$ALERT_TITLE" "$app_pid" 10); then
    result focus fail "no alert within 10 s of the pass"
elif wait_until "$SETTLE_S" is_active "$alert" >/dev/null; then
    result focus pass "the alert became the active window (the xterm was next on the desktop)"
else
    result focus fail "the active window is $(active_window), not the alert $alert (xterm $xterm_win)"
fi

# 2. An alert while the error report is open: "删除任务" with no number reports the failure.
# The tray's clicks need the program's timers: its clock runs again until the pass.
run_clock
show_main_window "report"
wait_until "$SETTLE_S" window_viewable "$main" >/dev/null || fail "report: the main window did not come back"
type_task 2 "report"
answer_notice
xdo key Tab Tab space # from the task field past the list to "删除任务"
REPORT=$(wait_for_window "$ERROR_BOX_TITLE" "$app_pid") || fail "report: \"删除任务\" with no number reported nothing"
bring_minute_pass 3 frozen
unfolded() {
    local x y w h
    read -r x y w h < <(window_geometry "$1")
    [ "${h:-0}" -eq "$EXPANDED_CLIENT_HEIGHT" ]
}
if ! alert=$(wait_for_window "$ALERT_TITLE" "$app_pid" 10); then
    result report fail "no alert within 10 s of the pass"
else
    read -r ax ay _ _ < <(window_geometry "$alert")
    # Near the banner's left end: a box centred on the screen may cover its middle.
    xdo mousemove --sync $((ax + 30)) $((ay + 25)) click 1
    if ! wait_until "$SETTLE_S" unfolded "$alert" >/dev/null; then
        result report fail "a click on the banner did not unfold the alert: $(window_geometry "$alert")"
    elif ! close_alert "$alert"; then
        result report fail "alt+F4 did not close the alert"
    elif ! xdo getwindowname "$REPORT" >/dev/null 2>&1; then
        result report fail "the error report went with the alert"
    else
        show_main_window "report"
        if wait_until "$SETTLE_S" window_viewable "$REPORT" >/dev/null; then
            result report pass "unfolded and closed while the error report was open; the report" \
                "is on screen with the main window"
        else
            result report fail "the error report is not on screen with the main window"
        fi
    fi
fi

[ "$failed" = 0 ] || fail "see the RESULT lines above"
echo "the alert stayed usable in every scenario"
