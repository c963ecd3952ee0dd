#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the Orca screen reader says as a blind user tabs through the main window, read from
# Orca's own debug log: every control Tab reaches, empty text fields included, is spoken by its
# name when it gets the focus, in the window's tab order, round to the first field again.
# Then the task field gets a text, and four more rounds find every control spoken again, each
# field with its whole text. Orca speaks through speech-dispatcher into a private PulseAudio's
# null sink.
#
# Usage: screen_reader.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=screen_reader
E2E_DEADLINE=${E2E_DEADLINE:-150}
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"
# shellcheck source=atspi.sh
source "$here/atspi.sh"
# shellcheck source=sound_server.sh
source "$here/sound_server.sh"

# The controls after the hours field, in the order Tab reaches them, by the names Orca speaks.
readonly TAB_STOPS=(分钟 开始计时 去做 任务列表 删除任务 剩余一分钟时就提前给出提示。 任务编号
    开启音乐声提醒功能 小时)

command -v orca >/dev/null || fail "orca is missing (Debian package orca)"

start_session
atspi_start || fail "the accessibility bus did not start"
sound_server_start pulseaudio || fail "the sound server for the speech did not start"
start_program

orca_log=$XSESSION_DIR/orca-debug.log
# Orca writes its log through a buffer unless the log is a terminal: script(1) gives it one, so
# that each line is there as Orca writes it.
script --quiet --flush --command "orca --replace --debug-file=/dev/stdout 2>$XSESSION_DIR/orca.out" \
    "$orca_log" </dev/null >/dev/null 2>&1 &
orca_pid=$!
xsession_track "$orca_pid"

# stop_orca: ends Orca and the speech-dispatcher it started for itself, which detaches.
stop_orca() {
    pkill -P "$orca_pid" 2>/dev/null # Orca itself, whose end ends script(1)
    wait_until 10 process_ended "$orca_pid" >/dev/null || kill "$orca_pid" 2>/dev/null
    pkill -f -- "speech-dispatcher.*--socket-path $XDG_RUNTIME_DIR/" 2>/dev/null
    wait_until 10 sh -c "! pgrep -f -- '--socket-path $XDG_RUNTIME_DIR/'" >/dev/null
}

# orca_fail MESSAGE: fails, keeping Orca's log beside the screenshot.
orca_fail() {
    cp "$orca_log" "${E2E_ARTIFACT_DIR:-$PWD}/${E2E_NAME}-orca-debug.log" 2>/dev/null
    fail "$@"
}

# focus_lines: Orca's log lines that move its focus, "[role | name]" last.
focus_lines() { grep -a 'ORCA: Changing locusOfFocus' "$orca_log" 2>/dev/null; }

# spoken_after N NAME: Orca spoke a text that starts with NAME after focus line N.
spoken_after() {
    awk -v n="$1" -v name="SPEECH OUTPUT: '$2" '
        /ORCA: Changing locusOfFocus/ { seen++ }
        seen >= n && index($0, name) { found = 1; exit }
        END { exit !found }' "$orca_log"
}

# focused_on N NAME: the N-th focus line moves Orca's focus to a control named NAME.
focused_on() { focus_lines | sed -n "${1}p" | grep -qF " | $2]. Notify"; }

activate_window "$main" || fail "the main window could not be focused"
wait_until 30 grep -aq "to \[text | 小时\]" "$orca_log" ||
    fail "Orca did not follow the focus into the hours field; its output: $(tail -5 "$XSESSION_DIR/orca.out")"
step "Orca is reading the main window"

heard=()
for name in "${TAB_STOPS[@]}"; do
    before=$(focus_lines | wc -l)
    xdo key Tab
    wait_until 10 focused_on $((before + 1)) "$name" ||
        orca_fail "Tab after ${heard[-1]:-小时}: Orca's focus went to $(focus_lines | sed -n "$((before + 1))p" |
            sed 's/.* to //') instead of \"$name\""
    wait_until 10 spoken_after $((before + 1)) "$name" ||
        orca_fail "Tab to \"$name\": Orca moved its focus there but did not say its name"
    heard+=("$name")
done
step "Orca spoke every control Tab reached: ${heard[*]}"

# The fields' texts, as Orca is to read them when Tab reaches them: whole.
declare -A FIELD_TEXTS=([分钟]=0 [去做]="buy milk" [小时]=0)

# text_spoken_after N TEXT: Orca spoke an utterance that starts with TEXT, followed by a blank, a
# full stop or its end, after focus line N.
text_spoken_after() {
    awk -v n="$1" -v text="SPEECH OUTPUT: '$2" '
        /ORCA: Changing locusOfFocus/ { seen++ }
        seen >= n && (at = index($0, text)) {
            next_char = substr($0, at + length(text), 1)
            if (next_char == " " || next_char == "." || next_char == "\047") { found = 1; exit }
        }
        END { exit !found }' "$orca_log"
}

# tab_round ROUND: Tab once round the window from the hours field: each control is spoken by its
# name, each field with its text.
tab_round() {
    local name before
    for name in "${TAB_STOPS[@]}"; do
        before=$(focus_lines | wc -l)
        xdo key Tab
        wait_until 10 focused_on $((before + 1)) "$name" ||
            orca_fail "round $1, Tab to \"$name\": Orca's focus went to" \
                "$(focus_lines | sed -n "$((before + 1))p" | sed 's/.* to //')"
        wait_until 10 spoken_after $((before + 1)) "$name" ||
            orca_fail "round $1, Tab to \"$name\": Orca did not say its name"
        [ -n "${FIELD_TEXTS[$name]:-}" ] || continue
        wait_until 10 text_spoken_after $((before + 1)) "${FIELD_TEXTS[$name]}" ||
            orca_fail "round $1, Tab to \"$name\": Orca did not read its text" \
                "\"${FIELD_TEXTS[$name]}\" whole; it said:$(awk -v n=$((before + 1)) '
                    /ORCA: Changing locusOfFocus/ { seen++ }
                    seen >= n && /SPEECH OUTPUT:/ { sub(/.*SPEECH OUTPUT: /, ""); printf " %s", $0 }' \
                    "$orca_log")"
    done
}

# move_focus KEY NAME: KEY moves Orca's focus to the control named NAME.
move_focus() {
    local before
    before=$(focus_lines | wc -l)
    xdo key "$1"
    wait_until 10 focused_on $((before + 1)) "$2" ||
        orca_fail "set-up: $1 did not move Orca's focus to \"$2\""
}
move_focus Tab 分钟
move_focus Tab 开始计时
move_focus Tab 去做
xdo type --delay 50 "${FIELD_TEXTS[去做]}"
move_focus shift+Tab 开始计时
move_focus shift+Tab 分钟
move_focus shift+Tab 小时
for round in 2 3 4 5; do tab_round "$round"; done
step "rounds 2 to 5: Orca spoke every control, and each field's text whole"

stop_orca
atspi_track_daemons
end_session
leftovers=$(atspi_leftovers)
[ -z "$leftovers" ] || fail "processes of the accessibility session outlived it: $leftovers"
echo "PASS: e2e screen reader check of $app ($(($(_xs_now_ms) - started_ms)) ms)"
