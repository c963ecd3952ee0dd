#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saves pictures of the program for the documentation (not a test): starts it in a private X
# session under zh_CN.UTF-8, the locale its interface is written for, enters two tasks with the
# keyboard as a user would and saves the main window; then enters a task of 0 h 2 min, waits for
# its alert (up to a minute), unfolds the alert window and saves it.
#
# Usage: screenshots.sh PATH_TO_QUORLIN OUT_DIR
# Writes OUT_DIR/main-window.png (the main window with its title bar, two tasks in the list) and
# OUT_DIR/alert-window.png (the alert window unfolded). Needs ImageMagick (import, compare) and
# the locale definitions of Debian's "locales" package.
set -uo pipefail

if [ $# -ne 2 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_QUORLIN OUT_DIR" >&2
    exit 2
fi
app=$(realpath "$1")
out=$2
mkdir -p "$out" && out=$(realpath "$out") || exit 1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=xsession.sh
source "$here/xsession.sh"

for tool in import compare; do
    command -v "$tool" >/dev/null || {
        echo "missing tool: $tool (Debian package imagemagick)" >&2
        exit 1
    }
done

export LANG=C.UTF-8 # xdotool matches and types Chinese text only in a UTF-8 locale
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

die() {
    echo "screenshots: $*" >&2
    [ -n "${app_log:-}" ] && [ -s "$app_log" ] && tail -n 20 "$app_log" >&2
    exit 1
}

xsession_start || die "the X session did not start"
# The program runs under zh_CN.UTF-8, generated here so that the machine needs no change.
"$here/../make-locales.sh" "$XSESSION_DIR/locales" zh_CN.UTF-8 || die "could not generate zh_CN.UTF-8"
app_log=$XSESSION_DIR/app.log
LOCPATH=$XSESSION_DIR/locales LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$app" >"$app_log" 2>&1 &
app_pid=$!
xsession_track "$app_pid"

main=$(wait_for_window '^100Quorlin V9$' "$app_pid") || die "the main window did not show"
wait_until "$XSESSION_TIMEOUT" tray_icon_of "$app_pid" >/dev/null || die "no tray icon docked"
activate_window "$main" || die "the main window could not be focused"

# The list area: everything below the row of input fields, where no caret blinks.
list_crop() {
    local w h
    read -r _ _ w h < <(window_geometry "$main")
    echo "${w}x$((h - 60))+0+60"
}

# Saves the main window's client area (without the window manager's frame) to $1.
shoot_main() {
    timeout 20 import -window "$main" "$1"
}

# Waits until the list area differs from $1. The list refreshes every 2 s: when it has not
# changed after 5 s, it had already refreshed before $1 was taken.
wait_list_refreshed() {
    local now=$XSESSION_DIR/now.png crop deadline=$(($(_xs_now_ms) + 5000))
    crop=$(list_crop)
    while [ "$(_xs_now_ms)" -lt "$deadline" ]; do
        shoot_main "$now" || return 1
        _same_list "$1" "$now" "$crop" || return 0
        sleep 0.2
    done
}
_same_list() {
    local diff
    diff=$(compare -metric AE -crop "$3" "$1" "$2" null: 2>&1)
    [ "${diff%% *}" = 0 ]
}

# The task text field, in client coordinates (WIDTHxHEIGHT+X+Y).
readonly TEXT_FIELD=104x18+232+15

# add_task HOURS MINUTES TEXT [ASCII_TEXT]: types a task into the fields, starting in the hours
# field, and closes the notice that confirms it. Chinese text reaches the program through a
# keysym xdotool maps onto a spare key for the moment: typed faster than about one character in
# 200 ms, some characters arrived after the key was mapped back and were lost. When the text
# field shows no change at all, ASCII_TEXT is typed instead.
add_task() {
    local notice typed_before=$XSESSION_DIR/field-before.png
    xdo type --delay 30 "$1"
    xdo key Return
    xdo type --delay 30 "$2"
    xdo key Return
    shoot_main "$typed_before"
    xdo type --delay 200 "$3"
    if [ -n "${4:-}" ]; then
        wait_until 2 _field_changed "$typed_before" >/dev/null || {
            echo "screenshots: \"$3\" did not arrive; typing \"$4\" instead" >&2
            xdo key ctrl+a
            xdo type --delay 30 "$4"
        }
    fi
    xdo key Return
    notice=$(wait_for_window '^30Quorlin$' "$app_pid") ||
        die "no notice box after entering the task \"$3\""
    activate_window "$notice"
    xdo key Return
    wait_window_gone '^30Quorlin$' "$app_pid" >/dev/null || die "the notice box did not close"
    activate_window "$main"
}
# More than a blinking caret's worth of pixels changed in the text field since $1.
_field_changed() {
    local diff
    shoot_main "$XSESSION_DIR/field.png" || return 1
    diff=$(compare -metric AE -crop "$TEXT_FIELD" "$1" "$XSESSION_DIR/field.png" null: 2>&1)
    [ "${diff%% *}" -gt 40 ]
}

add_task 1 30 "写周报" "weekly report"
# After the notice the focus is back in the text field; three fields back is the hours field.
xdo key shift+Tab shift+Tab shift+Tab
add_task 0 45 "给李伟回电话" "call back Li Wei"
entered=$XSESSION_DIR/entered.png
shoot_main "$entered" || die "import failed"
wait_list_refreshed "$entered" || die "import failed"
activate_window "$main" || die "the main window could not be focused"
# With the window manager's frame: the window as a user sees it.
timeout 20 import -frame -window "$main" "$out/main-window.png" || die "import failed"
echo "saved $out/main-window.png"

# The alert: a task of 0 h 2 min alerts at the first minute pass, at most 60 s after start-up.
activate_window "$main" || die "the main window could not be focused"
xdo key shift+Tab shift+Tab shift+Tab
add_task 0 2 "开会" "meeting"
alert=$(wait_for_window '^Timer Message!$' "$app_pid" 75) || die "no alert within 75 s"
activate_window "$alert" || die "the alert window could not be focused"
read -r x y w h < <(window_geometry "$alert")
# A click on the red banner unfolds the window.
xdo mousemove --sync $((x + w / 2)) $((y + 20)) click 1
unfolded() { local h2; read -r _ _ _ h2 < <(window_geometry "$alert"); [ "$h2" -gt "$h" ]; }
wait_until "$XSESSION_TIMEOUT" unfolded >/dev/null || die "the banner did not unfold the alert"
xdo mousemove --sync 0 0
timeout 20 import -frame -window "$alert" "$out/alert-window.png" || die "import failed"
echo "saved $out/alert-window.png"
