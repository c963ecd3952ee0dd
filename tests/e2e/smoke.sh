#!/usr/bin/env bash
# End-to-end smoke test: runs the real program in a private X session (Xvfb, openbox, trayer)
# and drives it the way a user would, with the mouse and the keyboard:
#   - the main window maps, centred, with a client area of 426 x 368, and no error box shows;
#   - the tray icon docks, and a right click on it opens its menu;
#   - "退出" asks first: Return (No is the default) and Escape both keep the program running;
#   - alt+F4 only hides the main window; "显示主窗口" brings it back;
#   - "退出" answered Yes ends the program with exit code 0.
#
# Usage: smoke.sh PATH_TO_QUORLIN
# On failure it says what was expected and what was seen, lists the program's windows, prints
# the end of its output and saves a screenshot as smoke-failure.png in $E2E_ARTIFACT_DIR
# (default: the current directory).
set -uo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_QUORLIN (an executable)" >&2
    exit 2
fi
app=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=xsession.sh
source "$here/xsession.sh"

export LANG=${LANG:-C.UTF-8}
case $LANG in *UTF-8 | *utf8) ;; *) export LANG=C.UTF-8 ;; esac # Chinese titles need UTF-8
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}               # no sound card in CI
# Under AddressSanitizer: libdbus (loaded by Qt, with no session bus here) leaks at exit.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

readonly MAIN_TITLE='^100Quorlin V9$'
readonly ERROR_BOX_TITLE='^30Quorlin$'
readonly QUESTION_TITLE='^退出确认$'
readonly CLIENT_WIDTH=426 CLIENT_HEIGHT=368
readonly CENTRE_TOLERANCE=4 # pixels
# Menu items in order, as reached with the Down key ("显示主窗口", separator, "退出").
readonly ITEM_SHOW=1 ITEM_QUIT=2

app_pid=
app_log=
started_ms=$(_xs_now_ms)

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        local box
        # A box that comes up late explains most later failures: say so first.
        if [ -n "$app_pid" ] && box=$(visible_window "$ERROR_BOX_TITLE" "$app_pid"); then
            echo "  note: an error report box titled \"30Quorlin\" is on screen (window $box)" >&2
        fi
        echo "  viewable windows of the program:" >&2
        if [ -n "$app_pid" ]; then describe_windows "$app_pid" >&2; fi
        local shot="${E2E_ARTIFACT_DIR:-$PWD}/smoke-failure.png"
        screenshot "$shot" && echo "  screenshot: $shot" >&2
    fi
    if [ -n "$app_log" ] && [ -s "$app_log" ]; then
        echo "  last lines of the program's output:" >&2
        tail -n 30 "$app_log" | sed 's/^/    /' >&2
    fi
    exit 1
}

step() { xs_log "$(( $(_xs_now_ms) - started_ms )) ms: $*"; }

require_running() {
    process_running "$app_pid" || {
        wait "$app_pid"
        fail "$1: expected the program to keep running, but it ended with exit code $?"
    }
}

# Fails when the start-up error report box is on screen (it means sound.mp3 was not found
# beside the executable, or something else went wrong at start).
require_no_error_box() {
    local box
    if box=$(visible_window "$ERROR_BOX_TITLE" "$app_pid"); then
        fail "$1: an error report box titled \"30Quorlin\" is on screen (window $box;" \
            "is sound.mp3 beside $app?)"
    fi
}

# Right-clicks the tray icon and waits for the menu; sets MENU to the menu's window id.
# (Helpers that can fail set variables rather than print, so that fail exits the script and not
# a command substitution's subshell.)
open_tray_menu() {
    local icon x y w h
    icon=$(tray_icon_of "$app_pid") || fail "$1: the tray icon is no longer docked in the tray"
    read -r x y w h < <(window_geometry "$icon")
    xdo mousemove --sync $((x + w / 2)) $((y + h / 2)) click 3
    MENU=$(wait_until "$XSESSION_TIMEOUT" popup_menu_of "$app_pid") ||
        fail "$1: a right click on the tray icon at ($((x + w / 2)), $((y + h / 2)))" \
            "opened no menu within ${XSESSION_TIMEOUT} s"
}

# choose_menu_item STEP N: opens the tray menu and chooses its Nth item with the keyboard.
choose_menu_item() {
    local sh i downs=()
    open_tray_menu "$1"
    # The menu opens under the pointer; move the pointer away so hovering cannot pick an item
    # before the keys do.
    read -r _ sh < <(screen_size)
    xdo mousemove --sync 5 $((sh - 5))
    for ((i = 0; i < $2; i++)); do downs+=(Down); done
    xdo key "${downs[@]}" Return
    wait_until "$XSESSION_TIMEOUT" window_gone "$MENU" >/dev/null ||
        fail "$1: the tray menu (window $MENU) stayed open after choosing item $2 with the keyboard"
}

# Chooses "退出" and waits for the question box; sets BOX to its window id.
ask_to_quit() {
    choose_menu_item "$1" "$ITEM_QUIT"
    BOX=$(wait_for_window "$QUESTION_TITLE" "$app_pid") ||
        fail "$1: expected a question box titled \"退出确认\" after choosing \"退出\";" \
            "none appeared within ${XSESSION_TIMEOUT} s"
    activate_window "$BOX" || fail "$1: the question box (window $BOX) could not be focused"
}

# answer_no STEP KEY: asks to quit, answers with KEY, and checks that nothing changed.
answer_no() {
    ask_to_quit "$1"
    xdo key "$2"
    wait_window_gone "$QUESTION_TITLE" "$app_pid" >/dev/null ||
        fail "$1: the question box stayed open after pressing $2"
    require_running "$1: after answering the question box with $2 (No)"
    tray_icon_of "$app_pid" >/dev/null ||
        fail "$1: after answering No, the tray icon is gone from the tray"
    visible_window "$MAIN_TITLE" "$app_pid" >/dev/null ||
        fail "$1: after answering No, the main window is no longer shown"
}

check_main_window() {
    local win=$1 x y w h sw sh left right top bottom
    read -r x y w h < <(window_geometry "$win")
    [ -n "${h:-}" ] || fail "$2: the main window (window $win) went away while being measured"
    if [ "$w" -ne "$CLIENT_WIDTH" ] || [ "$h" -ne "$CLIENT_HEIGHT" ]; then
        fail "$2: expected a client area of ${CLIENT_WIDTH}x${CLIENT_HEIGHT}, saw ${w}x${h}"
    fi
    read -r sw sh < <(screen_size)
    read -r left right top bottom < <(frame_extents "$win")
    # Three readings of "centred" are all fine: the client area centred, the whole frame
    # centred, or a client-sized rectangle centred at the frame's top-left corner (what Qt's
    # move(screen centre - rect().center()) gives, as move() places the frame).
    local fx=$((x - left)) fy=$((y - top))
    local -A off=(
        [client]="$((2 * x + w - sw)) $((2 * y + h - sh))"
        [frame]="$((2 * fx + w + left + right - sw)) $((2 * fy + h + top + bottom - sh))"
        [moved]="$((2 * fx + w - sw)) $((2 * fy + h - sh))"
    )
    local reading dx dy seen=
    for reading in client frame moved; do
        read -r dx dy <<<"${off[$reading]}"
        if [ "${dx#-}" -le $((2 * CENTRE_TOLERANCE)) ] && [ "${dy#-}" -le $((2 * CENTRE_TOLERANCE)) ]; then
            step "$2: window centred ($reading reading, off by $((dx / 2)), $((dy / 2)) px)"
            return 0
        fi
        seen+=" $reading ($((dx / 2)), $((dy / 2)))"
    done
    fail "$2: expected the window centred on the ${sw}x${sh} screen within" \
        "${CENTRE_TOLERANCE} px; its client area is at +$x+$y, frame extents l r t b =" \
        "$left $right $top $bottom, so the centre is off by:$seen"
}

xsession_start || fail "the X session (Xvfb, openbox, trayer) did not start"
step "X session up"

app_log=$XSESSION_DIR/app.log
"$app" >"$app_log" 2>&1 &
app_pid=$!
xsession_track "$app_pid"

# 1. Start-up: the main window and the tray icon.
# An error box shown before the main window (it is modal) must not cost the whole deadline.
main_or_error_box() {
    local win
    if win=$(visible_window "$ERROR_BOX_TITLE" "$app_pid"); then echo "box $win"; return 0; fi
    process_running "$app_pid" || { echo "ended"; return 0; }
    win=$(visible_window "$MAIN_TITLE" "$app_pid") && echo "main $win"
}
read -r seen main < <(wait_until "$XSESSION_TIMEOUT" main_or_error_box)
case ${seen:-} in
main) ;;
box) fail "start-up: an error report box titled \"30Quorlin\" is on screen (window $main;" \
    "is sound.mp3 beside $app?)" ;;
ended)
    require_running "start-up"
    fail "start-up: the program ended before its main window showed" ;;
*) fail "start-up: expected a window titled \"100Quorlin V9\"; none mapped within" \
    "${XSESSION_TIMEOUT} s" ;;
esac
step "main window $main mapped"
check_main_window "$main" "start-up"
icon=$(wait_until "$XSESSION_TIMEOUT" tray_icon_of "$app_pid") ||
    fail "start-up: expected the program's icon docked in the tray panel; none within" \
        "${XSESSION_TIMEOUT} s"
step "tray icon $icon docked"
require_no_error_box "start-up"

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
choose_menu_item "show" "$ITEM_SHOW"
main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
    fail "show: expected \"显示主窗口\" to show the main window again; none mapped within" \
        "${XSESSION_TIMEOUT} s"
check_main_window "$main" "show"
require_running "show"
step "\"显示主窗口\" showed it again"

# 4. "退出" answered Yes ends the program, successfully.
ask_to_quit "quit, answered Yes"
xdo key alt+y
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" ||
    fail "quit, answered Yes: expected the program to end within ${XSESSION_TIMEOUT} s of" \
        "answering Yes (alt+y); it is still running"
wait "$app_pid"
code=$?
[ "$code" -eq 0 ] || fail "quit, answered Yes: expected exit code 0, saw $code"
step "\"退出\" answered Yes: exit code 0"

echo "PASS: e2e smoke test of $app ($(( $(_xs_now_ms) - started_ms )) ms)"
