#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under Wine (private X server, openbox, private PulseAudio):
# - each entry field keeps a pasted text of 100,000 characters, its first line only; the task
#   field takes a typed character after it;
# - a second start brings the main window back from the tray, centred and in front, and ends
#   with status 0: one main window stays;
# - the log-off's messages, from a probe: the program agrees to WM_QUERYENDSESSION; after
#   WM_ENDSESSION with FALSE (a refused log-off) nothing changed: a close only hides the main
#   window; WM_ENDSESSION with TRUE ends the program at once, with status 0;
# - a start while the running program does not answer (stopped) runs as its own after a bounded
#   wait.
# Prints RESULT lines with the time a second start takes and the time to the end.
# Usage: session.sh QUORLIN_EXE WINDOW_INSPECTOR_EXE SESSION_PROBE_EXE
set -euo pipefail
program=$1
inspector=$2
probe_exe=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=wine_session.sh
source "$here/wine_session.sh"

start_xvfb
start_openbox
start_pulseaudio

probe() {
    wine "$probe_exe" "$@" </dev/null >"$scratch/probe" 2>>"$scratch/wine.log" || true
    tr -d '\r' <"$scratch/probe"
}
now_ms() { date +%s%3N; }

start_program "$program"
[ "$(inspect title)" = "100Quorlin V9" ] || fail "the main window did not show"

# Pasted while the main window is hidden: Wine's edit control takes seconds to lay out and
# draw so long a text, on every change.
[ "$(inspect close)" = hidden ] || fail "a close is to hide the main window"
echo "== 100,000 characters in each field"
# The task field is typed into too: "100000 100001", the length after the paste and after a key.
for field in Edit1 Edit2 Edit3 LabeledEdit1; do
    expected=100000 typed=
    [ "$field" = Edit3 ] && expected="100000 100001" typed=type
    lengths=$(probe paste "$field" $typed)
    echo "$field: $lengths"
    [ "$lengths" = "$expected" ] || fail "$field kept $lengths characters, not $expected"
done

echo "== a second start"
started=$(now_ms)
(cd "$(dirname "$program")" && exec timeout 60 wine "$(basename "$program")") </dev/null \
    >/dev/null 2>&1 || fail "the second start ended with status $?"
echo "RESULT a second start ended $(($(now_ms) - started)) ms after it began"
shown=$(inspect shown)
[ "$shown" = "centred, in front" ] || fail "after a second start the main window is $shown"
[ "$(probe count)" = 1 ] || fail "expected one main window, saw $(probe count)"
echo "the main window came back centred and in front; one main window"

echo "== a refused log-off"
[ "$(probe query-end)" = agreed ] || fail "the program objected to the log-off"
probe end-session 0 >/dev/null
sleep 1 # an end would be under way by now
kill -0 "$program_pid" 2>/dev/null || fail "WM_ENDSESSION with FALSE ended the program"
[ "$(inspect close)" = hidden ] || fail "after a refused log-off a close is to hide the window"
kill -0 "$program_pid" 2>/dev/null || fail "after a refused log-off a close ended the program"
echo "WM_ENDSESSION with FALSE changed nothing: a close only hides the main window"

echo "== the session's end"
[ "$(probe query-end)" = agreed ] || fail "the program objected to the log-off"
sent=$(now_ms)
probe end-session 1 >/dev/null
for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
ended=$(now_ms)
kill -0 "$program_pid" 2>/dev/null && fail "WM_ENDSESSION with TRUE did not end the program"
wait "$program_pid" || fail "the program ended with status $?"
program_pid=
echo "RESULT the program ended $((ended - sent)) ms after WM_ENDSESSION was sent"
echo "the session's end ended the program, with status 0"

echo "== a second start while the running program does not answer"
start_program "$program"
[ "$(inspect title)" = "100Quorlin V9" ] || fail "the main window did not show"
silent_pid=$program_pid
kill -STOP "$silent_pid"
started=$(now_ms)
start_program "$program"
has_two() { [ "$(probe count)" = 2 ]; }
wait_for 60 has_two || fail "the start waited for the stopped program without end"
echo "RESULT with the running program stopped, the start ran its own after $(($(now_ms) - started)) ms"
kill -KILL "$silent_pid"
wait "$silent_pid" 2>/dev/null || true
has_one() { [ "$(probe count)" = 1 ]; }
wait_for 30 has_one || fail "the killed program's window stayed"
probe end-session 1 >/dev/null
for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program_pid" 2>/dev/null && fail "the program that ran in its place did not end"
wait "$program_pid" || fail "the program that ran in its place ended with status $?"
program_pid=
timeout 30 wineserver -w || fail "Wine processes were still running 30 s after the end"
echo "the start did not hang: it ran as the session's program"
