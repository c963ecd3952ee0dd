#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end smoke test: runs the real program in a private X session (Xvfb, openbox, trayer)
# and drives it the way a user would, with the mouse and the keyboard:
#   - the main window maps, centred, with a client area of 426 x 368, and no error box shows;
#   - the tray icon docks, and a right click on it opens its menu;
#   - "退出" asks first: Return (No is the default) and Escape both keep the program running;
#   - alt+F4 only hides the main window; "显示主窗口" brings it back;
#   - "退出" answered Yes ends the program with exit code 0;
#   - it opens no network socket (recorded under strace; where ptrace is forbidden, the sockets
#     it holds open are checked at each step).
#
# Usage: smoke.sh PATH_TO_QUORLIN
# On failure it says what was expected and what was seen, lists the program's windows, prints
# the end of its output and saves a screenshot as smoke-failure.png in $E2E_ARTIFACT_DIR
# (default: the current directory).
set -uo pipefail

E2E_NAME=smoke
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

# Every socket the program creates is recorded under strace. Where processes cannot be traced
# (some sandboxes forbid ptrace), the sockets it holds open are checked at each step instead.
tracing_works() { timeout 10 strace -f -qq -e trace=socket -o /dev/null sh -c 'exec true'; }

# require_no_open_network_socket STEP: fails when the program holds a socket open that is
# neither a Unix nor a netlink one.
require_no_open_network_socket() {
    local open
    open=$(open_network_sockets "$app_pid")
    [ -z "$open" ] || fail "$1: the program holds sockets other than local ones open:" "$open"
}

start_session
if tracing_works >/dev/null 2>&1; then
    app_trace=$XSESSION_DIR/sockets.log
else
    step "note: strace cannot trace here; open sockets are checked at each step instead"
fi
start_program
require_no_open_network_socket "start-up"

# 2. "退出" answered No, by Return (the default button) and by Escape.
answer_no "quit, answered with Return" Return
step "quit answered No with Return: still running"
answer_no "quit, answered with Escape" Escape
step "quit answered No with Escape: still running"

# 3. Closing the main window only hides it; the tray menu shows it again.
activate_window "$main" || fail "close: the main window (window $main) could not be focused"
xdo key alt+F4
wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null ||
    fail "close: expected alt+F4 to hide the main window; it is still shown"
require_running "close: after alt+F4 on the main window"
step "alt+F4 hid the main window"
# With no window of its own left focused, Qt deactivates the program a moment later (it first
# waits to see whether the focus comes back), and deactivating closes any open pop-up menu. A
# right click in that moment opens a menu that vanishes at once (seen in about 1 try in 40 with
# three sessions running side by side); a user clicking that fast after closing the window sees
# the same. Nothing outside the program shows when that moment is over, so this waits a fixed
# second rather than polling.
sleep 1
choose_menu_item "show" "显示主窗口"
main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
    fail "show: expected \"显示主窗口\" to show the main window again; none mapped within" \
        "${XSESSION_TIMEOUT} s"
check_main_window "$main" "show"
require_running "show"
step "\"显示主窗口\" showed it again"
require_no_open_network_socket "show"

# 4. "退出" answered Yes ends the program, successfully.
ask_to_quit "quit, answered Yes"
xdo key alt+y
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" ||
    fail "quit, answered Yes: expected the program to end within ${XSESSION_TIMEOUT} s of" \
        "answering Yes (alt+y); it is still running"
reap_program "quit, answered Yes"
[ "$exit_code" -eq 0 ] || fail "quit, answered Yes: expected exit code 0, saw $exit_code"
step "\"退出\" answered Yes: exit code 0"

# 5. It opened no network socket: only local ones, to the display, the audio and the session bus.
if [ -n "${app_trace:-}" ]; then
    network=$(grep -E 'socket\(' "$app_trace" | grep -vE 'socket\((AF_UNIX|AF_LOCAL|AF_NETLINK)' || true)
    [ -z "$network" ] || fail "network: the program opened sockets other than local ones:" "$network"
    step "no network socket among $(grep -c 'socket(' "$app_trace") sockets opened"
fi

echo "PASS: e2e smoke test of $app ($(( $(_xs_now_ms) - started_ms )) ms)"
