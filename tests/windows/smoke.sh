#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under Wine in a private X server with openbox and a private PulseAudio:
# - from a folder without sound.mp3 it reports the missing sound once, at start-up, and so it
#   does when the system has no audio output;
# - one taskbar button, 30Quorlin, for the program: the main window's minimise takes it off the
#   screen and the button brings it back, the alert window too, whose chime goes on meanwhile;
#   the button stays while the alert window shows and goes when both windows are hidden;
# - its main window carries the title, keys typed into the fields are filtered, a task is added
#   with its notice and an empty number brings up the error report;
# - a task of 0 h 2 min alerts at the next minute pass (brought on at once by posting the minute
#   timer's message): the alert window maps with its caption, banner and line, stay-on-top and
#   above another program's stay-on-top window within a tick, without taking the keyboard from it, and is back
#   above that window at its next tick when covered; the main window goes out of sight; the chime
#   plays and loops, and stops once the window is closed; a banner click unfolds and folds it;
#   a close hides it and empties it, and the next alert shows the same window with only its line;
# - with the main window focused, an alert takes the keyboard;
# - a close only hides the main window, and the program ends through the tray menu's exit
#   question, leaving no Wine process behind.
# Prints RESULT lines with the time from the minute pass to the alert window mapped.
# Usage: smoke.sh QUORLIN_EXE WINDOW_INSPECTOR_EXE
# Uses the caller's WINEPREFIX, or a throw-away one of its own.
set -euo pipefail
program=$1
inspector=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=wine_session.sh
source "$here/wine_session.sh"

start_xvfb
start_openbox

# A sound server of the run's own with a null sink, whose monitor the check records.
start_pulseaudio

end_program() {
    local question
    question=$(inspect quit)
    [ "$question" = "确实要退出本程序么？       " ] || fail "unexpected exit question: $question"
    await_end
}

echo "== without sound.mp3"
mkdir "$scratch/bare"
cp "$program" "$scratch/bare/"
start_program "$scratch/bare/$(basename "$program")"
report=$(inspect report)
echo "$report"
[ "$report" = "start-up report: 找不到提示音文件，提醒将改用系统铃声。(文件：$(winepath -w "$scratch/bare")\\sound.mp3)" ] ||
    fail "expected one report of the missing sound"
[ "$(inspect title)" = "100Quorlin V9" ] || fail "the main window did not follow the report"
end_program

echo "== without an audio output"
# Wine's audio drivers left out: the system has no output device.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winepulse.drv,winealsa.drv,wineoss.drv=d" start_program "$program"
report=$(inspect report)
echo "$report"
case $report in
"start-up report: 没有可用的音频输出设备，提醒将改用系统铃声。(原因："*")") ;;
*) fail "expected one report of the missing output" ;;
esac
[ "$(inspect title)" = "100Quorlin V9" ] || fail "the main window did not follow the report"
end_program

echo "== with sound.mp3"
start_program "$program"
title=$(inspect title)
echo "main window: $title"
[ "$title" = "100Quorlin V9" ] || fail "expected the title 100Quorlin V9"
xdotool search --name '^100Quorlin V9$' >/dev/null || fail "no X window of that title"

# The names of the windows a taskbar shows, Wine's own tray window (there is no tray here) and the
# inspector's cover window left out.
taskbar() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST | sed 's/.*#//; s/,/ /g'); do
        xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && continue
        xprop -id "$id" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'
    done | grep -vx -e 'Wine System Tray' -e cover
}
has_buttons() { [ "$(taskbar | paste -sd '|')" = "$1" ]; }
wait_for 10 has_buttons 30Quorlin || fail "expected one taskbar button, 30Quorlin: $(taskbar)"
echo "one taskbar button: 30Quorlin"

echo "== minimised through the main window, restored through the button"
main=$(xdotool search --name '^100Quorlin V9$' | head -1)
button=$(xdotool search --name '^30Quorlin$' | head -1)
viewable() { xwininfo -id "$1" | grep -q IsViewable; }
iconic() { xprop -id "$1" WM_STATE | grep -q Iconic; }
xdotool windowminimize "$main"
wait_for 10 iconic "$button" || fail "the button's window is not minimised"
wait_for 10 sh -c "! xwininfo -id $main | grep -q IsViewable" || fail "the main window stayed on the screen"
has_buttons 30Quorlin || fail "minimised, the taskbar shows: $(taskbar)"
xdotool windowactivate "$button"
wait_for 10 viewable "$main" || fail "the button's restore did not bring the main window back"

# The entry row, the notice and the error report through the program's own handlers.
entry=$(inspect entry)
echo "$entry"
[ "$entry" = "hours: 12
Enter moves to the minutes: yes
notice: 任务添加成功！
error report: '''' is not a valid integer value." ] || fail "unexpected entry"

echo "== an alert over another program's stay-on-top window"
[ "$(inspect add)" = "notice: 任务添加成功！" ] || fail "the task of 0 h 2 min was not added"
wine "$inspector" cover </dev/null >/dev/null 2>>"$scratch/wine.log" &
cover_pid=$!
pids+=("$cover_pid")
wait_for 30 xdotool search --onlyvisible --name '^cover$' || fail "no cover window"
cover=$(xdotool search --onlyvisible --name '^cover$' | head -1)
wait_for 5 sh -c "xprop -id $cover _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
    fail "the cover is not stay-on-top"
xdotool windowactivate --sync "$cover"

is_mapped() { xdotool search --onlyvisible --name '^Timer Message!$'; }
# stacked_above A B: A is above B in the window manager's stacking order.
stacked_above() {
    local order=() id i above=-1 below=-1
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/ /g'); do
        order+=($((id)))
    done
    for i in "${!order[@]}"; do
        [ "${order[$i]}" = "$1" ] && above=$i
        [ "${order[$i]}" = "$2" ] && below=$i
    done
    [ "$above" -ge 0 ] && [ "$below" -ge 0 ] && [ "$above" -gt "$below" ]
}
# The time the alert window maps, polled in the background while the pass is brought on.
(wait_for 60 is_mapped && date +%s%3N >"$scratch/mapped") &
watcher=$!
parec -d t.monitor --raw --format=s16le --channels=1 --rate=8000 "$scratch/chime.raw" &
recorder=$!
pids+=("$recorder")
recording() { [ -n "$(pactl list short source-outputs)" ]; }
wait_for 10 recording || fail "the recording did not start"
shown=$(inspect pass)
echo "$shown"
wait "$watcher" || fail "the alert window was not mapped"
posted=$(sed -n 's/^posted: //p' <<<"$shown")
echo "RESULT alert window mapped $(($(cat "$scratch/mapped") - posted)) ms after the minute pass"
grep -qx 'caption: Timer Message!' <<<"$shown" || fail "wrong caption"
grep -qx 'banner: 定时任务已到，鼠标点这里查看详细！' <<<"$shown" || fail "wrong banner"
grep -Eqx 'lines: .*[0-9]:[0-9]{2}:[0-9]{2}.* 提醒测试' <<<"$shown" || fail "wrong alert line"

alert=$(is_mapped)
wait_for 10 has_buttons 30Quorlin || fail "with the alert window, the taskbar shows: $(taskbar)"
xprop -id "$alert" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the alert is not stay-on-top"
# Under Wine the window manager maps it as a dialog, under the focused window: the next tick
# raises it.
wait_for 2 stacked_above "$alert" "$cover" || fail "the alert window is not above the cover"
[ "$(xdotool getactivewindow)" = "$cover" ] || fail "the alert took the keyboard from the cover"
echo "alert window $alert: stay-on-top, above the cover, which keeps the keyboard"

xdotool windowraise "$cover"
wait_for 5 stacked_above "$cover" "$alert" || true
wait_for 2 stacked_above "$alert" "$cover" || fail "the alert window stayed covered"
echo "raised over the alert, the cover is put back behind it at the next tick"
kill "$cover_pid"

off_screen() { [ "$(inspect main)" != "on the screen" ]; }
wait_for 30 off_screen || fail "the main window stayed on the screen"
echo "main window: $(inspect main)"

echo "== minimised through the button while the alert shows, and restored"
xdotool windowminimize "$button"
wait_for 10 sh -c "! xwininfo -id $alert | grep -q IsViewable" || fail "the alert window stayed on the screen"
sleep 1 # some ticks of the alert window while it is minimised: the chime is to go on
xdotool windowactivate "$button"
wait_for 10 viewable "$alert" || fail "the button's restore did not bring the alert window back"
echo "the alert window left the screen with the button's minimise and came back with its restore"

echo "== the banner unfolds and folds the window"
# A click at OFFSET pixels right of the banner's centre, then the inner height it is to give.
# Each click lands elsewhere, so that two of them never make a double click, which is no click.
# Under load an inspector run takes seconds.
has_height() { [ "$(inspect height)" = "$1" ]; }
click_banner() {
    local centre
    read -ra centre <<<"$(inspect banner)"
    xdotool mousemove $((centre[0] + $1)) "${centre[1]}" click 1
    wait_for 30 has_height "$2" || fail "a click on the banner left the height at $(inspect height), not $2"
}
has_height 42 || fail "the alert window does not open folded: $(inspect height)"
click_banner -200 350
click_banner 0 42
click_banner 200 350
echo "inner height 42, 350 after a click, 42 after the next, 350 again"

echo "== the chime loops while shown and stops at the close"
# The chime lasts 2.5 s: a recording from the alert over 6 s holds its start and a replay.
# (An MCI play is heard 0.3 s after the command under Wine, the first one.)
while [ $(($(date +%s%3N) - posted)) -lt 6500 ]; do sleep 0.1; done
dismissed=$(inspect dismiss)
closed_at=$(($(date +%s%3N) - posted))
# Longer than the chime: a loop that went on would be heard starting again. The recording's
# clock is not the wall clock (parec drops up to 2.5 s at its ends, more while the sink idles),
# so the close is placed relative to the first start, which cannot precede the minute pass.
sleep 5
kill "$recorder"
wait "$recorder" 2>/dev/null || true
chime=$(python3 "$here/chime.py" "$scratch/chime.raw" 8000)
echo "$chime (s); closed at $((closed_at / 1000)).$((closed_at % 1000 / 100)) s"
starts=$(sed -n 's/^starts: //p' <<<"$chime" | wc -w)
[ "$starts" -ge 2 ] || fail "the chime was not heard to start again"
awk -v closed="$closed_at" '/^starts:/ { first = $2 } /^last loud:/ { last = $3 }
    END { exit !(last - first <= closed / 1000 + 0.1) }' <<<"$chime" ||
    fail "the chime went on after the close"
echo "$dismissed"
[ "$dismissed" = "hidden, lines: ''" ] || fail "a close is to hide the alert window and empty it"
is_mapped >/dev/null && fail "the alert window is still mapped"

echo "== the next alert: the same window, unfolded, with only its line"
[ "$(inspect add)" = "notice: 任务添加成功！" ] || fail "the second task was not added"
again=$(inspect pass)
grep -c '提醒测试' <<<"$again" | grep -qx 1 || fail "expected only the new line: $again"
wait_for 10 is_mapped || fail "the alert window was not mapped again"
[ "$(is_mapped)" = "$alert" ] || fail "a new X window was mapped: $(is_mapped), not $alert"
[ "$(inspect height)" = 350 ] || fail "the window did not keep its height"
echo "the same X window $alert, 350 high, with one line"

echo "== an alert with the main window focused"
[ "$(inspect dismiss)" = "hidden, lines: ''" ] || fail "the alert window did not close"
[ "$(inspect show)" = "centred, in front" ] || fail "显示主窗口 did not bring the main window back"
[ "$(inspect add)" = "notice: 任务添加成功！" ] || fail "the third task was not added"
inspect pass >/dev/null || fail "no alert with the main window focused"
# The program's own window had the keyboard: the alert takes it.
alert_active() { [ "$(xdotool getactivewindow)" = "$alert" ]; }
wait_for 10 alert_active ||
    fail "the alert did not become the active window: $(xdotool getactivewindow getwindowname)"
echo "the alert became the active window"


echo "== close and exit"
closed=$(inspect close)
echo "after a close: $closed"
has_buttons 30Quorlin || fail "with the alert window shown, the taskbar shows: $(taskbar)"
[ "$(inspect dismiss)" = "hidden, lines: ''" ] || fail "the alert window did not close"
wait_for 10 has_buttons "" || fail "both windows hidden, the taskbar still shows: $(taskbar)"
echo "the button stays while the alert window shows, and goes with it"
[ "$closed" = hidden ] || fail "a close is to hide the main window"
kill -0 "$program_pid" 2>/dev/null || fail "a close ended the program"
end_program
echo "the program ended through the exit question; no Wine process is left"
