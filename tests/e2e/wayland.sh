#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end check of the program in a Wayland session: weston's headless backend with Xwayland,
# Qt's Wayland plugin installed, WAYLAND_DISPLAY and DISPLAY both set, QT_QPA_PLATFORM unset.
#   - the windows are X11 clients (Qt's xcb backend is loaded, its Wayland backend is not) and
#     xdotool finds them on Xwayland's display;
#   - the main window is centred on screen, as weston's scene graph shows it (as far as a window
#     manager that announces no frame extents lets a client centre itself);
#   - tasks entered from the keyboard raise an alert at each of four minute passes; weston's own
#     screenshot shows the alert and not the main window (weston neither minimises a window nor
#     lets its client move it away, and has no tray: the program hides the main window), and
#     the main window back on screen where it was at start-up once the alert is closed.
# The check moves the program's clock on to each minute pass once the tasks are entered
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

for tool in weston weston-debug weston-screenshooter Xwayland dbus-daemon compare convert; do
    command -v "$tool" >/dev/null ||
        fail "missing tool: $tool (Debian packages weston xwayland dbus imagemagick)"
done
[ -x "${E2E_CLOSE_WINDOW:-}" ] || fail "E2E_CLOSE_WINDOW does not name the close_window helper"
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
    # --debug lets weston-debug read the scene graph and any client take a screenshot, which
    # the pixman renderer can (the headless backend's default renderer draws nothing).
    weston --backend=headless-backend.so --use-pixman --xwayland --debug --socket="$socket" \
        --idle-time=0 \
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

# --- what weston shows -----------------------------------------------------------------------
# Weston's screen is judged from weston's own screenshots and scene graph: Xwayland without a
# root window cannot be captured, and its X side lags behind what weston shows.

shot_count=0
# screenshot FILE: weston's picture of its screen, as a PNG.
screenshot() {
    local dir=$XSESSION_DIR/shot$((shot_count += 1)) taken
    mkdir -p "$dir" && (cd "$dir" && timeout 10 weston-screenshooter >/dev/null 2>&1) &&
        taken=$(find "$dir" -name 'wayland-screenshot-*.png' -print -quit) && [ -n "$taken" ] &&
        mv "$taken" "$1"
}

# view_rect TITLE: the rectangle "X1 Y1 X2 Y2" of the top-level window titled TITLE on weston's
# screen (its shadow included), as weston's scene graph lists it; nothing while it is not shown.
view_rect() {
    timeout 5 weston-debug scene-graph 2>/dev/null | awk -v title="top-level window '$1'," '
        index($0, title) { found = 1; next }
        found && /position:/ { gsub(/[(),>-]/, " "); print $2, $3, $4, $5; exit }'
}
_shown_rect() { local rect; rect=$(view_rect "$1") && [ -n "$rect" ] && echo "$rect"; }

# changed_pixels SHOT X1 Y1 X2 Y2 [HIDE_X1 HIDE_Y1 HIDE_X2 HIDE_Y2]: how many pixels of the
# rectangle differ between SHOT and the screen before the program started, leaving out the
# second rectangle (a window in front).
changed_pixels() {
    local shot=$1 crop=$(($4 - $2))x$(($5 - $3))+$2+$3 mask=() image
    [ $# -lt 9 ] || mask=(-fill black -draw "rectangle $6,$7,$(($8 - 1)),$(($9 - 1))")
    for image in "$shot" "$empty_screen"; do
        convert "$image" "${mask[@]}" -crop "$crop" +repage "$image.part.png" || return 1
    done
    { compare -metric AE -fuzz 2% "$shot.part.png" "$empty_screen.part.png" null: >/dev/null; } 2>&1
}

# --- the run ---------------------------------------------------------------------------------

start_wayland_session
# The screen before the program starts, once weston's shell has faded it in from black: two
# screenshots in a row alike below the panel, whose clock may change.
empty_screen=$XSESSION_DIR/empty-screen.png
_background_settled() {
    local before=$XSESSION_DIR/before-empty.png
    [ ! -f "$empty_screen" ] || mv "$empty_screen" "$before"
    screenshot "$empty_screen" && [ -f "$before" ] &&
        [ "$(compare -metric AE "${empty_screen}[${SCREEN_WIDTH}x$((SCREEN_HEIGHT - 40))+0+40]" \
            "${before}[${SCREEN_WIDTH}x$((SCREEN_HEIGHT - 40))+0+40]" null: 2>&1)" = 0 ]
}
wait_until "$XSESSION_TIMEOUT" _background_settled ||
    fail "start-up: no screenshot of weston's background within ${XSESSION_TIMEOUT} s"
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

main_rect="$view_x $view_y $((view_x + w + 2 * WESTON_SHADOW)) $((view_y + h + 2 * WESTON_SHADOW))"

# 2. Four tasks from the keyboard, due at passes 1 to 4. Weston's window manager leaves the X
# focus to the pointer, which a headless weston parks in the middle of the screen, and resets
# any focus set behind its back: plain key presses reach a window only while its stale or
# settled X-side position lies under that point. Keys sent to the window itself reach it either
# way.
# type_into WIN TEXT: replaces the focused field's text with TEXT and presses Return. The window
# is not active in the toolkit's eyes, so a field reached by Tab keeps its text unselected.
readonly ERASE=(End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    BackSpace BackSpace BackSpace BackSpace)
type_into() {
    xdo key --window "$1" "${ERASE[@]}" 2>/dev/null &&
        xdo type --window "$1" --delay 100 "$2" 2>/dev/null && xdo key --window "$1" Return 2>/dev/null
}
enter_task() {
    [ "$1" -eq 2 ] || xdo key --window "$main" shift+Tab shift+Tab shift+Tab 2>/dev/null ||
        fail "entry: xdotool could not send the keys"
    { type_into "$main" "0" && type_into "$main" "$1" && type_into "$main" "wayland $1"; } ||
        fail "entry: xdotool could not send the keys"
    local notice
    notice=$(wait_for_window "$NOTICE_TITLE" "$app_pid") ||
        fail "entry: expected the notice \"任务添加成功！\" (titled \"30Quorlin\") after Enter"
    # The notice is not active in the toolkit's eyes, so keys sent to it do not press its button.
    { "$E2E_CLOSE_WINDOW" "$notice" && wait_window_gone "$NOTICE_TITLE" "$app_pid" >/dev/null; } ||
        fail "entry: asked to close, the notice stayed"
}
for minutes in 2 3 4 5; do enter_task "$minutes"; done
step "four tasks entered; a notice confirmed each"

# alert_in_shot SHOT: takes SHOT and prints the alert window's rectangle on weston's screen once
# SHOT shows the alert there.
alert_in_shot() {
    local rect client_pixels ax1 ay1 ax2 ay2
    rect=$(_shown_rect 'Timer Message!') && screenshot "$1" || return 1
    read -r ax1 ay1 ax2 ay2 <<<"$rect"
    client_pixels=$(((ax2 - ax1 - 2 * WESTON_SHADOW) * (ay2 - ay1 - 2 * WESTON_SHADOW)))
    [ "$(changed_pixels "$1" "$ax1" "$ay1" "$ax2" "$ay2")" -ge $((client_pixels / 2)) ] &&
        echo "$rect"
}

# 3. At each pass the alert shows and the main window does not; once the alert is closed, the
# main window is back on screen.
for pass in 1 2 3 4; do
    bring_minute_pass "$pass"
    alert=$(wait_for_window "$ALERT_TITLE" "$app_pid") ||
        fail "alert $pass: expected \"Timer Message!\" within ${XSESSION_TIMEOUT} s of the pass"
    shot=${E2E_ARTIFACT_DIR:-$XSESSION_DIR}/wayland-pass$pass.png
    alert_rect=$(wait_until "$XSESSION_TIMEOUT" alert_in_shot "$shot") ||
        fail "alert $pass: weston did not show the alert window within ${XSESSION_TIMEOUT} s"
    shown_ms=$(_xs_now_ms)
    # The program unmaps the main window before it maps the alert window, but weston's window
    # manager drops the main window from the scene graph, and weston redraws its place, some
    # hundreds of milliseconds after it shows the alert window.
    _main_not_listed() { [ -z "$(view_rect '100Quorlin V9')" ]; }
    wait_until "$XSESSION_TIMEOUT" _main_not_listed ||
        fail "alert $pass: weston's scene graph still lists the main window beside the alert"
    dropped_ms=$(_xs_now_ms)
    # shellcheck disable=SC2086 # the rectangles' numbers
    _main_gone() { screenshot "$shot" && [ "$(changed_pixels "$shot" $main_rect $alert_rect)" -eq 0 ]; }
    wait_until "$XSESSION_TIMEOUT" _main_gone ||
        fail "alert $pass: the main window is still on weston's screen (screen: $shot)"
    step "alert $pass on weston's screen $((shown_ms - pass_brought_ms)) ms after the pass; the" \
        "main window out of its scene graph $((dropped_ms - shown_ms)) ms later, off its" \
        "screenshot $(($(_xs_now_ms) - shown_ms)) ms later"

    { "$E2E_CLOSE_WINDOW" "$alert" && wait_window_gone "$ALERT_TITLE" "$app_pid" >/dev/null; } ||
        fail "alert $pass: asked to close, the alert window stayed"
    back=$(wait_until "$XSESSION_TIMEOUT" _shown_rect '100Quorlin V9') ||
        fail "alert $pass: the main window did not come back once the alert was closed"
    back_shot=${E2E_ARTIFACT_DIR:-$XSESSION_DIR}/wayland-back$pass.png
    read -r bx1 by1 bx2 by2 <<<"$back"
    _main_in_shot() {
        screenshot "$back_shot" &&
            [ "$(changed_pixels "$back_shot" "$bx1" "$by1" "$bx2" "$by2")" -ge $((w * h / 2)) ]
    }
    wait_until "$XSESSION_TIMEOUT" _main_in_shot >/dev/null ||
        fail "alert $pass: weston's scene graph lists the main window at $back, but its" \
            "screenshot does not show it there (screen: $back_shot)"
    { [ $((bx1 - view_x)) -eq 0 ] && [ $((by1 - view_y)) -eq 0 ]; } ||
        fail "alert $pass: the main window came back with its view at +$bx1+$by1, not at" \
            "+$view_x+$view_y where it showed centred at start-up"
    step "alert $pass closed; the main window is back on weston's screen where it was at" \
        "start-up, its view at $back"
done

if grep -q 'systemTrayWindowChanged' "$app_log"; then
    fail "the program's output shows Qt's Wayland tray warning"
fi
require_running "end"
kill "$app_pid"
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" >/dev/null ||
    fail "end: the program did not end on SIGTERM"
stop_wayland_session
step "passed"
