#!/usr/bin/env bash
# End-to-end check of a task's whole road through the real program, driven as a user would:
#   - keyboard-only entry (hours, Enter, minutes, Enter, Chinese text, Enter) and its notice;
#   - the first minute pass raises the alert: "Timer Message!" maps collapsed, centred on the
#     work area, above the main window, which moves out of sight; the chime plays;
#   - the banner unfolds and folds the window; closing it silences the chime within a tick;
#   - "显示主窗口" brings the main window back to the centre; "退出" No, then Yes: exit code 0.
# The minute timer bounds it: about 65 s.
#
# Usage: alert_flow.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=alert_flow
E2E_DEADLINE=210 # the minute timer alone takes 60 s; CTest stops it at 240 s
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

readonly ALERT_TITLE='^Timer Message!$'
readonly NOTICE_TITLE='^30Quorlin$'
readonly ALERT_WIDTH=862 COLLAPSED_HEIGHT=52 EXPANDED_HEIGHT=360 # content plus 5-px margins
readonly SAMPLE_RATE=44100                                       # the chime: mono, 16 bit
readonly TICK_BYTES=$((2 * SAMPLE_RATE * (200 + 24) / 1000))     # one tick and one device buffer

# SDL writes what the device plays to a file: silence while the sound is stopped.
export SDL_AUDIODRIVER=disk

# sounding_samples FROM_BYTE [TO_BYTE]: how many samples of the capture are not silent.
sounding_samples() {
    local to=${2:-$(stat -c %s "$audio_file")}
    tail -c +$(($1 + 1)) "$audio_file" | head -c $((to - $1)) | od -An -v -t d2 |
        awk '{ for (i = 1; i <= NF; i++) if ($i != 0) n++ } END { print n + 0 }'
}

# wait_height WIN HEIGHT: polls until the client area of WIN is HEIGHT px high.
has_height() { local h; read -r _ _ _ h < <(window_geometry "$1"); [ "$h" -eq "$2" ]; }
wait_height() {
    wait_until "$XSESSION_TIMEOUT" has_height "$1" "$2" >/dev/null ||
        fail "$3: expected the alert window $2 px high; it is $(window_geometry "$1")"
}

# The client list in stacking order, bottom first.
stacked_above() {
    local order
    order=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | cut -d'#' -f2)
    local upper=$(( $1 )) lower=$(( $2 )) position=0 upper_at=-1 lower_at=-1 win
    for win in $order; do
        [ $((win)) -eq "$upper" ] && upper_at=$position
        [ $((win)) -eq "$lower" ] && lower_at=$position
        position=$((position + 1))
    done
    [ "$upper_at" -gt "$lower_at" ] && [ "$lower_at" -ge 0 ]
}

start_session
audio_file=$XSESSION_DIR/audio.raw
export SDL_DISKAUDIOFILE=$audio_file
start_program
step "main window $main and tray icon $icon are up"

# 1. Keyboard-only entry: the hours field has the focus with its "0" selected.
activate_window "$main" || fail "entry: the main window could not be focused"
xdo type --delay 200 "0"
xdo key Return
xdo type --delay 200 "2"
xdo key Return
xdo type --delay 200 "开会"
xdo key Return
notice=$(wait_for_window "$NOTICE_TITLE" "$app_pid") ||
    fail "entry: expected the notice \"任务添加成功！\" (titled \"30Quorlin\") after Enter"
entered_ms=$(_xs_now_ms)
activate_window "$notice"
xdo key Return
wait_window_gone "$NOTICE_TITLE" "$app_pid" >/dev/null || fail "entry: Enter did not close the notice"
step "task of 0 h 2 min entered from the keyboard; Enter closed the notice"

# 2. The first minute pass (at most 60 s after start-up) raises the alert.
alert=$(wait_for_window "$ALERT_TITLE" "$app_pid" 75) ||
    fail "alert: expected \"Timer Message!\" within 75 s of start-up"
shown_at=$(stat -c %s "$audio_file")
step "alert window $alert mapped $(( $(_xs_now_ms) - entered_ms )) ms after the entry"
read -r x y w h < <(window_geometry "$alert")
[ "$w" -eq "$ALERT_WIDTH" ] && [ "$h" -eq "$COLLAPSED_HEIGHT" ] ||
    fail "alert: expected the collapsed banner, ${ALERT_WIDTH}x${COLLAPSED_HEIGHT}; saw ${w}x${h}"
read -r left right top bottom < <(frame_extents "$alert")
read -r area_x area_y area_w area_h < <(xprop -root _NET_WORKAREA | cut -d= -f2 | tr -d ',' | awk '{print $1, $2, $3, $4}')
dx=$(( 2 * (x - left) + w + left + right - 2 * area_x - area_w ))
dy=$(( 2 * (y - top) + h + top + bottom - 2 * area_y - area_h ))
[ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 8 ] ||
    fail "alert: expected the window centred on the work area $area_x $area_y $area_w $area_h;" \
        "its frame's centre is off by $((dx / 2)), $((dy / 2)) px"
# Out of sight: moved off the screen, or minimised where the window manager keeps windows on it.
seen=$(pixels_on_screen "$main")
[ "$seen" = 0x0 ] ||
    fail "alert: expected the main window out of sight; $seen px (rows x columns) of its frame" \
        "stay on screen, at x y w h = $(frame_rect "$main")"
if window_viewable "$main"; then
    stacked_above "$alert" "$main" || fail "alert: the alert window is not above the main window"
    where="moved to $(frame_rect "$main")"
else
    where="minimised"
fi
step "collapsed, centred, above the main window; the main window's frame is out of sight ($where)"
sounds_since() { [ "$(sounding_samples "$1")" -gt 0 ]; }
wait_until 5 sounds_since "$shown_at" >/dev/null ||
    fail "alert: the chime did not play (no sound in the device's output)"
step "the chime plays"

# 3. The banner unfolds the window and folds it again.
xdo mousemove --sync $((x + w / 2)) $((y + 20)) click 1
wait_height "$alert" "$EXPANDED_HEIGHT" "banner, first click"
xdo click 1
wait_height "$alert" "$COLLAPSED_HEIGHT" "banner, second click"
step "the banner unfolds and folds the window"

# 4. Closing the alert silences the chime within one 200-ms tick.
activate_window "$alert" || fail "close: the alert window could not be focused"
closed_at=$(stat -c %s "$audio_file")
xdo key alt+F4
wait_window_gone "$ALERT_TITLE" "$app_pid" >/dev/null || fail "close: alt+F4 did not close the alert window"
# The window hid somewhere between the key press and now: the device must stop by one tick (and
# one buffer) after that.
gone_at=$(stat -c %s "$audio_file")
settled=$((gone_at + TICK_BYTES))
# The player closes the device when the sound stops: the capture stops growing.
capture_still() {
    local before
    before=$(stat -c %s "$audio_file")
    sleep 0.3
    [ "$(stat -c %s "$audio_file")" -eq "$before" ]
}
wait_until 5 capture_still >/dev/null || fail "close: the audio device went on playing"
written=$(stat -c %s "$audio_file")
[ "$written" -le "$settled" ] ||
    fail "close: the device played $(( (written - gone_at) * 1000 / (2 * SAMPLE_RATE) )) ms" \
        "after the alert window was gone; at most one 200-ms tick and one buffer were expected"
require_running "close"
step "the chime stopped $(( (written - closed_at) * 1000 / (2 * SAMPLE_RATE) )) ms after alt+F4"

# 5. The tray menu brings the main window back to the centre; then the exit question.
choose_menu_item "show" "$ITEM_SHOW"
on_screen() { window_viewable "$1" && [ "$(pixels_on_screen "$1")" != 0x0 ]; }
wait_until "$XSESSION_TIMEOUT" on_screen "$main" >/dev/null ||
    fail "show: the main window did not come back on screen"
# A minimised window is mapped first and placed a moment later.
centred() { check_main_window "$main" "show" soft >/dev/null 2>&1; }
wait_until 2 centred || check_main_window "$main" "show"
answer_no "quit, answered with Return" Return
ask_to_quit "quit, answered Yes"
xdo key alt+y
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" ||
    fail "quit, answered Yes: the program is still running"
reap_program "quit, answered Yes"
[ "$exit_code" -eq 0 ] || fail "quit, answered Yes: expected exit code 0, saw $exit_code"
tray_icon_of "$app_pid" >/dev/null 2>&1 && fail "quit: the tray icon is still docked"
step "\"退出\": No kept it, Yes ended it with exit code 0"

echo "PASS: e2e alert flow of $app ($(( $(_xs_now_ms) - started_ms )) ms)"
