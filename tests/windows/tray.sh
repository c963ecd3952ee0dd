#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tray under Wine, used with the mouse, in a private X server with openbox, an XEmbed tray
# (trayer) and a private PulseAudio, in the Chinese locale zh_CN.UTF-8:
# - the program's icon docks in the tray; a left click on it does nothing; a right click opens
#   the menu "显示主窗口", a separator, "退出" (found in a capture of the menu);
# - after a close of the main window, "显示主窗口" shows it again centred on the desktop and in
#   front;
# - a task of 0 h 2 min alerts at the program's own first minute pass, a minute after start-up
#   (nothing posted: the check waits for the real minute); "显示主窗口" then brings the main
#   window back from out of sight, centred and in front, and that hides the alert window;
# - during the alert, the tray menu dismissed with Esc and "退出" answered No leave the alert up
#   and the main window out of sight;
# - "退出" asks the exit question; No changes nothing (a later close still only hides), Yes ends
#   the program and no Wine process is left.
# Chinese text is drawn, not boxes: the alert banner's glyphs differ from each other, under
# zh_CN.UTF-8 and under C.UTF-8 with the font link the prefix gets for it (see below).
# Prints RESULT lines with the time from start-up to the alert.
# Usage: tray.sh QUORLIN_EXE WINDOW_INSPECTOR_EXE LOCALE_DIR
# LOCALE_DIR gets the compiled zh_CN.UTF-8 (once). Uses the caller's WINEPREFIX, or a throw-away
# one of its own.
set -euo pipefail
program=$1
inspector=$2
locale_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=wine_session.sh
source "$here/wine_session.sh"

"$here/../make-locales.sh" "$locale_dir" zh_CN.UTF-8 >/dev/null

start_xvfb
start_openbox
# With its default width trayer often left Wine's icon blank and deaf to clicks.
trayer --widthtype pixel --width 120 >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname '^panel$' || fail "trayer did not start"
start_pulseaudio
# A new prefix is made at the first call, which can take most of a minute: not inside the one the
# program is timed by.
if [ -n "$own_prefix" ]; then
    wineboot -u </dev/null >/dev/null 2>&1
    timeout 120 wineserver -w || fail "the Wine prefix was not made within 2 minutes"
fi

start_timed() {
    start_program "$program"
    started=$(date +%s%3N)
}

# capture FILE X Y WIDTH HEIGHT: that part of the screen, as the X server shows it.
capture() {
    import -silent -window root -crop "$4x$5+$2+$3" +repage -depth 8 "ppm:$1"
}
# The alert banner "定时任务已到，鼠标点这里查看详细！" has 17 different characters; boxes
# would make one glyph of them all.
banner_drawn() {
    local box
    read -ra box <<<"$(inspect banner-box)"
    capture "$scratch/banner.ppm" "${box[@]}"
    python3 "$here/screen_text.py" glyphs "$scratch/banner.ppm" 14 >"$scratch/glyphs" 2>&1
}
# banner_drawn_in LOCALE: waits for the banner's paint.
banner_drawn_in() {
    wait_for 10 banner_drawn ||
        fail "the banner's Chinese text is not drawn under $1: $(cat "$scratch/glyphs")"
    echo "banner under $1: $(cat "$scratch/glyphs")"
}

# The tray icon: Wine's window docked into trayer's panel.
icon_window() {
    local panel
    panel=$(xdotool search --classname '^panel$' | head -1)
    xwininfo -tree -id "$panel" | awk '/"explorer.exe"/ { print $1; exit }'
}
is_docked() {
    local icon
    icon=$(icon_window)
    [ -n "$icon" ] && xwininfo -id "$icon" | grep -q 'IsViewable'
}
click_icon() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$(icon_window)")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}
# menu_item 1|2: opens the tray menu and clicks its first or its last item.
menu_item() {
    local menu
    click_icon 3
    read -ra menu <<<"$(inspect menu)"
    [ "${#menu[@]}" = 4 ] || fail "the right click opened no menu"
    # Two items with a separator between them: the first in the top fifth, the last in the bottom.
    local row=$((menu[3] / 5))
    [ "$1" = 2 ] && row=$((menu[3] - menu[3] / 5))
    xdotool mousemove $((menu[0] + menu[2] / 2)) $((menu[1] + row)) click 1
}
# question_button yes|no: clicks that button of the exit question.
question_button() {
    local question place
    question=$(inspect question)
    [ "$(head -1 <<<"$question")" = "确实要退出本程序么？       " ] ||
        fail "unexpected exit question: $question"
    read -ra place <<<"$(grep "^$1 " <<<"$question")"
    xdotool mousemove "${place[1]}" "${place[2]}" click 1
}
is_running() { kill -0 "$program_pid" 2>/dev/null; }
alert_hidden() { [ "$(inspect alert)" = hidden ]; }
# Polled through the X server: cheaper than a Wine program's start, so it can run for a minute.
alert_mapped() { xdotool search --onlyvisible --name '^Timer Message!$'; }
main_state() { inspect main; }

echo "== zh_CN.UTF-8: the tray menu with the mouse, and a real minute pass"
export LANG=zh_CN.UTF-8 LOCPATH=$locale_dir
start_timed
[ "$(inspect title)" = "100Quorlin V9" ] || fail "no main window"
[ "$(inspect add)" = "notice: 任务添加成功！" ] || fail "the task of 0 h 2 min was not added"
wait_for 60 is_docked || fail "the icon did not dock in the tray"
echo "the icon docked in the tray: $(icon_window)"

[ "$(inspect close)" = hidden ] || fail "a close is to hide the main window"
# The right click's menu comes after the left click has been handled: the left click did nothing
# if the window is still hidden and one menu is open.
click_icon 1
click_icon 3
read -ra menu <<<"$(inspect menu)"
[ "${#menu[@]}" = 4 ] || fail "the right click opened no menu"
[ "$(main_state)" = hidden ] || fail "a left click on the icon showed the main window"
inspect menu-captions >"$scratch/captions"
menu_drawn() {
    capture "$scratch/menu.ppm" "${menu[@]}"
    python3 "$here/screen_text.py" menu "$scratch/menu.ppm" "$scratch/captions" >"$scratch/found" 2>&1
}
# A menu is painted a moment after it maps.
wait_for 10 menu_drawn || fail "the menu is not 显示主窗口, a separator, 退出: $(cat "$scratch/found")"
cat "$scratch/found"
echo "a left click does nothing; a right click opens 显示主窗口, a separator, 退出"
xdotool mousemove $((menu[0] + menu[2] / 2)) $((menu[1] + menu[3] / 5)) click 1
shown=$(inspect shown)
[ "$shown" = "centred, in front" ] || fail "显示主窗口 after a close: $shown"
echo "显示主窗口 after a close: $shown"

echo "waiting for the program's own first minute pass"
wait_for 120 alert_mapped || fail "no alert within two minutes of start-up"
alerted=$(($(date +%s%3N) - started))
echo "RESULT alert shown $((alerted / 1000)).$((alerted % 1000 / 100)) s after start-up"
[ "$alerted" -ge 59000 ] && [ "$alerted" -le 90000 ] ||
    fail "the first minute pass is to come a minute after start-up"
banner_drawn_in zh_CN.UTF-8
off_screen() { [ "$(main_state)" != "on the screen" ]; }
wait_for 30 off_screen || fail "the alert left the main window on the screen"
echo "main window: $(main_state)"
# The tray menu during the alert, dismissed with Esc, then "退出" answered No: the alert stays up
# and the main window out of sight all along.
click_icon 3
read -ra menu <<<"$(inspect menu)"
[ "${#menu[@]}" = 4 ] || fail "the right click opened no menu during the alert"
[ "$(inspect alert)" = shown ] || fail "opening the tray menu put the alert away"
xdotool key Escape
[ "$(inspect alert)" = shown ] || fail "the tray menu dismissed with Esc put the alert away"
menu_item 2
question_button no
wait_for 30 sh -c '! xdotool search --onlyvisible --name "^退出确认$"' || fail "the question stayed"
[ "$(inspect alert)" = shown ] || fail "No to 退出 during the alert put the alert away"
off_screen || fail "the tray menu brought the main window back on the screen"
echo "the tray menu, Esc, and No to 退出 during the alert: the alert stays up"
menu_item 1
shown=$(inspect shown)
[ "$shown" = "centred, in front" ] || fail "显示主窗口 after the alert: $shown"
wait_for 30 alert_hidden ||
    fail "the main window's activation did not hide the alert window"
echo "显示主窗口 after the alert: $shown; the alert window is hidden"

menu_item 2
question_button no
wait_for 30 sh -c '! xdotool search --onlyvisible --name "^退出确认$"' || fail "the question stayed"
is_running || fail "No in the exit question ended the program"
[ "$(inspect close)" = hidden ] || fail "after No, a close is still to hide the main window"
is_running || fail "after No, a close ended the program"
echo "No: the program runs on and a close only hides its window"
menu_item 2
question_button yes
await_end
echo "Yes: the program ended; no Wine process is left"

echo "== C.UTF-8 with the font link"
# Wine's Tahoma has no Chinese: outside a Chinese locale nothing links it to a font that has.
export LANG=C.UTF-8
unset LOCPATH
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
    /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f </dev/null >/dev/null 2>&1 ||
    fail "the font link was not added"
start_timed
[ "$(inspect add)" = "notice: 任务添加成功！" ] || fail "the task of 0 h 2 min was not added"
inspect pass | grep -q '^banner: ' || fail "no alert"
banner_drawn_in "C.UTF-8 with the font link"
inspect quit >/dev/null
await_end
echo "the Chinese text is drawn under both locales"
