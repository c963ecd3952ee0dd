#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end check of the program in a Wayland session: weston's headless backend with Xwayland,
# Qt's Wayland plugin installed, WAYLAND_DISPLAY and DISPLAY both set, QT_QPA_PLATFORM unset.
#   - the windows are X11 clients (Qt's xcb backend is loaded, its Wayland backend is not) and
#     xdotool finds them on Xwayland's display;
#   - the main window is centred on screen, as weston's scene graph shows it (as far as a window
#     manager that announces no frame extents lets a client centre itself);
#   - a task of 0 h 2 min entered from the keyboard raises the alert above the main window.
# The check moves the program's clock on to the minute pass once the task is entered
# (libfaketime), so a run takes a few seconds. Weston, Xwayland, weston's own clients and the
# session bus are ended with the run, and checked to be gone.
#
# Usage: wayland.sh PATH_TO_QUORLIN
set -uo pipefail
# shellcheck disable=SC2034,SC2154 # state shared with program.sh

E2E_NAME=wayland
E2E_FAKE_CLOCK=1
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

readonly ALERT_TITLE='^Timer Message!$'
readonly NOTICE_TITLE='^30Quorlin$'
readonly SCREEN_WIDTH=1280 SCREEN_HEIGHT=800
# Weston's X window manager frames a window with borders and a title bar but does not announce
# them in _NET_FRAME_EXTENTS, so a client cannot allow for them: Qt puts the frame's top-left
# corner where the centred client area would go. Weston 10 draws a 32-px shadow around the frame,
# part of the window's view on screen.
readonly WESTON_SHADOW=32

for tool in weston weston-debug Xwayland dbus-daemon; do
    command -v "$tool" >/dev/null ||
        fail "missing tool: $tool (Debian packages weston xwayland dbus)"
done
[ -f "$FAKETIME_LIBRARY" ] || fail "missing $FAKETIME_LIBRARY (Debian package libfaketime)"
ls /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so >/dev/null ||
    fail "Qt's Wayland plugin is not installed (Debian package qt6-wayland): nothing to prove"

# --- the Wayland session ---------------------------------------------------------------------

weston_pid=
weston_children=()
# No tray here: no window is docked in one (asked with an empty panel id, xwininfo would wait for
# a click to pick a window).
tray_windows() { :; }

_weston_display() {
    sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$XSESSION_DIR/weston.log" | head -n1
}
_has_output() { local out; out=$("$@") && [ -n "$out" ] && echo "$out"; }

start_wayland_session() {
    xsession_begin wayland || fail "no temporary directory"
    start_watchdog
    local socket=quorlin-e2e-$$
    # Weston picks a free X display for Xwayland itself and starts Xwayland at the first client.
    # --debug lets weston-debug read the scene graph.
    weston --backend=headless-backend.so --xwayland --debug --socket="$socket" --idle-time=0 \
        --width=$SCREEN_WIDTH --height=$SCREEN_HEIGHT >"$XSESSION_DIR/weston.log" 2>&1 &
    weston_pid=$!
    xsession_track "$weston_pid"
    local display
    display=$(wait_until "$XSESSION_TIMEOUT" _has_output _weston_display) || {
        cat "$XSESSION_DIR/weston.log" >&2
        fail "weston did not announce Xwayland's display within ${XSESSION_TIMEOUT} s"
    }
    export DISPLAY=$display WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland
    # Weston starts Xwayland when the first X client connects; this one waits until it is up.
    wait_until "$XSESSION_TIMEOUT" timeout 5 xwininfo -root >/dev/null ||
        fail "Xwayland did not come up on $DISPLAY"
    unset QT_QPA_PLATFORM
    xsession_start_bus || fail "the session bus did not start"
    step "weston up, Wayland socket $socket, Xwayland on $DISPLAY"
}

# The processes weston started (Xwayland, its keyboard and shell clients) must end with it.
stop_wayland_session() {
    local pid
    mapfile -t weston_children < <(pgrep -P "$weston_pid")
    [ ${#weston_children[@]} -gt 0 ] || fail "end: weston started no Xwayland"
    end_session || fail "end: processes of the session outlived it"
    for pid in "${weston_children[@]}"; do
        wait_until "$XSESSION_TIMEOUT" process_ended "$pid" >/dev/null ||
            fail "end: $(ps -o args= -p "$pid") (pid $pid) outlived weston"
    done
    step "weston and its ${#weston_children[@]} processes ended"
}

# --- windows without EWMH focus and stacking lists -------------------------------------------

# toplevel_of WIN: prints the id of the root's child that holds WIN (its frame, once framed).
toplevel_of() {
    local win=$1 parent
    while parent=$(timeout 5 xwininfo -children -id "$win" |
        sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p') && [ -n "$parent" ]; do
        timeout 5 xwininfo -children -id "$parent" | grep -q '^  Parent window id: 0x0 ' && break
        win=$parent
    done
    printf '%d\n' "$win"
}

# stacked_above UPPER LOWER: the root's children are listed top first; no _NET_CLIENT_LIST_STACKING
# is needed.
stacked_above() {
    local upper lower position=0 upper_at=-1 lower_at=-1 win
    upper=$(toplevel_of "$1") && lower=$(toplevel_of "$2") || return 1
    for win in $(timeout 5 xwininfo -root -children | sed -n 's/^     \(0x[0-9a-f]*\) .*/\1/p'); do
        [ $((win)) -eq "$upper" ] && upper_at=$position
        [ $((win)) -eq "$lower" ] && lower_at=$position
        position=$((position + 1))
    done
    [ "$upper_at" -ge 0 ] && [ "$upper_at" -lt "$lower_at" ]
}

# Xwayland without a root window cannot be captured.
screenshot() { return 1; }

# --- the run ---------------------------------------------------------------------------------

start_wayland_session
app_log=$XSESSION_DIR/app.log
set_clock_offset 0
mapfile -t environment < <(program_environment)
launched_ms=$(_xs_now_ms)
env "${environment[@]}" "$app" >"$app_log" 2>&1 &
app_pid=$!
launched_pid=$app_pid
xsession_track "$app_pid"

# 1. An X11 client: its windows are on Xwayland's display, through Qt's xcb backend.
main=$(wait_for_window "$MAIN_TITLE" "$app_pid") || {
    require_running "start-up"
    fail "start-up: no window titled \"100Quorlin V9\" on Xwayland's display $DISPLAY within" \
        "${XSESSION_TIMEOUT} s (did Qt take its native Wayland backend?)"
}
grep -q '/libqxcb\.so' "/proc/$app_pid/maps" || fail "start-up: Qt's xcb backend is not loaded"
! grep -q '/libqwayland' "/proc/$app_pid/maps" || fail "start-up: Qt's Wayland backend is loaded"
main_mapped_ms=$(_xs_now_ms)
step "main window $main is an X11 client on $DISPLAY (Qt's xcb backend)"

# What is on screen is weston's to say: when the program's restack and activate requests reach
# weston's window manager before it has mapped the window, the X side keeps a stale position
# (the frame at 0,0) while the window shows centred. Weston's scene graph lists the window once
# it is mapped, with its place on screen.
on_screen_position() {
    timeout 5 weston-debug scene-graph 2>/dev/null | awk '
        /top-level window .100Quorlin V9.,/ { found = 1; next }
        found && /position:/ { gsub(/[(),]/, " "); print $2, $3; exit }'
}
read -r view_x view_y < <(wait_until "$XSESSION_TIMEOUT" on_screen_position) ||
    fail "start-up: weston's scene graph does not list the main window within ${XSESSION_TIMEOUT} s"
read -r _ _ w h < <(window_geometry "$main")
{ [ "$w" -eq "$CLIENT_WIDTH" ] && [ "$h" -eq "$CLIENT_HEIGHT" ]; } ||
    fail "start-up: expected a client area of ${CLIENT_WIDTH}x${CLIENT_HEIGHT}, saw ${w}x${h}"
frame_x=$((view_x + WESTON_SHADOW)) frame_y=$((view_y + WESTON_SHADOW))
dx=$((frame_x - (SCREEN_WIDTH / 2 - w / 2))) dy=$((frame_y - (SCREEN_HEIGHT / 2 - h / 2)))
[ "${dx#-}" -le "$CENTRE_TOLERANCE" ] && [ "${dy#-}" -le "$CENTRE_TOLERANCE" ] ||
    fail "start-up: expected the window's frame where the centred client area would go; on" \
        "screen its frame is at +$frame_x+$frame_y, off by $dx, $dy"
step "main window centred on screen: frame at +$frame_x+$frame_y (X side: $(window_geometry "$main"))"

# 2. A task of 0 h 2 min from the keyboard. Weston's window manager leaves the X focus to the
# pointer, which a headless weston parks in the middle of the screen, and resets any focus set
# behind its back: plain key presses reach the window only while its stale or settled X-side
# position lies under that point. Keys sent to the window itself reach it either way.
type_into_main() {
    xdo type --window "$main" --delay 100 "$1" 2>/dev/null && xdo key --window "$main" Return 2>/dev/null
}
type_into_main "0" && type_into_main "2" && type_into_main "wayland" ||
    fail "entry: xdotool could not send the keys"
# The notice is modal, but its event loop runs the timers: the alert comes whether it is closed
# or not.
wait_for_window "$NOTICE_TITLE" "$app_pid" >/dev/null ||
    fail "entry: expected the notice \"任务添加成功！\" (titled \"30Quorlin\") after Enter"
step "task of 0 h 2 min entered; the notice confirms it"

# 3. The first minute pass raises the alert.
bring_minute_pass 1
alert=$(wait_for_window "$ALERT_TITLE" "$app_pid") ||
    fail "alert: expected \"Timer Message!\" within ${XSESSION_TIMEOUT} s of the minute pass"
step "alert window $alert mapped $(($(_xs_now_ms) - pass_brought_ms)) ms after the minute pass"
wait_until 5 stacked_above "$alert" "$main" >/dev/null ||
    fail "alert: the alert window is not above the main window; the root's children, top first:" \
        "$(xwininfo -root -children | sed -n 's/^     //p' | head -n 8)"
# Weston's window manager keeps a mapped window where it is when its client moves it, so the
# main window stays in sight here: noted, not checked.
step "the alert is above the main window; the main window is at $(window_geometry "$main")"

if grep -q 'systemTrayWindowChanged' "$app_log"; then
    fail "the program's output shows Qt's Wayland tray warning"
fi
require_running "end"
kill "$app_pid"
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" >/dev/null ||
    fail "end: the program did not end on SIGTERM"
stop_wayland_session
step "passed"
