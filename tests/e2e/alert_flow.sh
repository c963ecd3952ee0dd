#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end check of a task's whole road through the real program, driven as a user would:
#   - keyboard-only entry (hours, Enter, minutes, Enter, Chinese text, Enter) and its notice;
#   - the first minute pass raises the alert: "Timer Message!" maps collapsed, centred on the
#     work area, above the main window, which moves out of sight; the chime plays through a real
#     sound server (PulseAudio, null sink, recorded from its monitor) and repeats;
#   - the banner unfolds and folds the window; closing it fades the chime out within a tick and
#     the sound server's latency, without a click;
#   - "显示主窗口" brings the main window back to the centre; "退出" No, then Yes: exit code 0.
# The check moves the program's clock on to the minute pass once the task is entered
# (libfaketime; see bring_minute_pass in program.sh): about 20 s.
#
# Usage: alert_flow.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=alert_flow
E2E_FAKE_CLOCK=1
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"
# shellcheck source=sound_server.sh
source "$(dirname "${BASH_SOURCE[0]}")/sound_server.sh"
readonly PCM_REPORT=${PCM_REPORT:?set PCM_REPORT to the pcm_report tool}

readonly ALERT_TITLE='^Timer Message!$'
readonly NOTICE_TITLE='^30Quorlin$'
readonly ALERT_WIDTH=862 COLLAPSED_HEIGHT=52 EXPANDED_HEIGHT=360 # content plus 5-px margins
readonly CHIME_MS=2500                                           # assets/sound.mp3
# What the server takes to play the fade once the player has written it: the player's 50-ms lead
# and the null sink's latency (about 45 ms).
readonly SERVER_MS=100 LATE_MS=50 # LATE_MS: a timer that fires late on a busy machine

# report_value NAME: one value of pcm_report on the recording so far.
report_value() {
    "$PCM_REPORT" "$sound_recording" "$CHIME_MS" | sed -n "s/^$1=//p"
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
sound_server_start pulseaudio && sound_server_record || fail "sound server: see above"
export SDL_AUDIODRIVER=pulseaudio
step "PulseAudio with a null sink up; recording its monitor"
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

# 2. The first minute pass raises the alert.
bring_minute_pass 1
alert=$(wait_for_window "$ALERT_TITLE" "$app_pid") ||
    fail "alert: expected \"Timer Message!\" within ${XSESSION_TIMEOUT} s of the minute pass"
alert_ms=$(_xs_now_ms)
# The pass comes at the program's next tick, within 200 ms of the clock's move; this only
# catches a sound that holds the window up for seconds: bench/alert-map.sh measures the delay.
step "alert window $alert mapped $((alert_ms - pass_brought_ms)) ms after the clock's move"
[ $((alert_ms - pass_brought_ms)) -le $((200 + 2000)) ] ||
    fail "alert: the window mapped $((alert_ms - pass_brought_ms)) ms after the minute pass;" \
        "a tick and 2000 ms were allowed"
read -r x y w h < <(window_geometry "$alert")
[ "$w" -eq "$ALERT_WIDTH" ] && [ "$h" -eq "$COLLAPSED_HEIGHT" ] ||
    fail "alert: expected the collapsed banner, ${ALERT_WIDTH}x${COLLAPSED_HEIGHT}; saw ${w}x${h}"
read -r area_x area_y area_w area_h < <(work_area)
read -r dx dy < <(frame_off_centre "$alert" "$area_x" "$area_y" "$area_w" "$area_h")
centred_within_tolerance "$dx" "$dy" ||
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
chime_heard() { [ -n "$(report_value onsets)" ]; }
wait_until 5 chime_heard >/dev/null || fail "alert: the chime was not heard at the sound server"
onset=$(report_value onsets)
onset=${onset%% *}
step "the chime is heard $((onset - $(recorded_ms "$alert_ms"))) ms after the window mapped"

# 3. The banner unfolds the window and folds it again.
xdo mousemove --sync $((x + w / 2)) $((y + 20)) click 1
wait_height "$alert" "$EXPANDED_HEIGHT" "banner, first click"
xdo click 1
wait_height "$alert" "$COLLAPSED_HEIGHT" "banner, second click"
step "the banner unfolds and folds the window"

# 4. The chime repeats while the window is shown: three repetitions, with at most one tick of
# silence between them.
repeated() { [ "$(report_value onsets | wc -w)" -ge 3 ]; }
wait_until $((4 * CHIME_MS / 1000)) repeated >/dev/null ||
    fail "loop: expected the chime three times; heard at $(report_value onsets) ms"
gaps=$(report_value gaps)
for gap in $gaps; do
    [ "$gap" -le $((200 + LATE_MS)) ] ||
        fail "loop: $gap ms of silence between two repetitions (gaps: $gaps ms)"
done
step "the chime repeats; gaps $gaps ms"

# 5. Closing the alert fades the chime out within one 200-ms tick and the server's latency,
# counted from when the window was seen gone: a busy machine may take a while to deliver the key
# and close the window, which is not the sound's doing.
activate_window "$alert" || fail "close: the alert window could not be focused"
closed_ms=$(_xs_now_ms)
xdo key alt+F4
wait_window_gone "$ALERT_TITLE" "$app_pid" >/dev/null || fail "close: alt+F4 did not close the alert window"
gone_ms=$(_xs_now_ms)
# Then nothing more is heard.
silent_since_close() {
    local last
    last=$(report_value last_sound)
    [ $(($(_xs_now_ms) - recording_started_ms - last)) -ge 1000 ]
}
wait_until 10 silent_since_close >/dev/null || fail "close: the chime went on playing"
last_sound=$(report_value last_sound)
stop_ms=$((last_sound - $(recorded_ms "$closed_ms")))
after_gone_ms=$((last_sound - $(recorded_ms "$gone_ms")))
[ "$after_gone_ms" -le $((200 + SERVER_MS + LATE_MS)) ] ||
    fail "close: the chime was heard until $after_gone_ms ms after the window was gone" \
        "($stop_ms ms after alt+F4); at most one tick and $SERVER_MS ms were expected"
stop_step=$(report_value stop_step) own_step=$(report_value own_step)
[ "$stop_step" -le "$own_step" ] ||
    fail "close: a click: the wave jumps by $stop_step at the stop, the chime itself by $own_step at most"
require_running "close"
step "the chime stopped $stop_ms ms after alt+F4; peak step at the stop $stop_step (the chime's own $own_step)"

# 6. The tray menu brings the main window back to the centre; then the exit question.
choose_menu_item "show" "显示主窗口"
on_screen() { window_viewable "$1" && [ "$(pixels_on_screen "$1")" != 0x0 ]; }
wait_until "$XSESSION_TIMEOUT" on_screen "$main" >/dev/null ||
    fail "show: the main window did not come back on screen"
wait_main_centred "show"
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
