#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under Wine in a private X server: it starts, its main window carries the
# title, keys typed into the fields are filtered, a task is added with its notice and an empty
# number brings up the error report, a close only hides it, and it ends through the tray menu's exit question, leaving no
# Wine process behind.
# Usage: smoke.sh QUORLIN_EXE WINDOW_INSPECTOR_EXE
# Uses the caller's WINEPREFIX, or a throw-away one of its own.
set -euo pipefail
program=$1
inspector=$2

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
own_prefix=
end() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$own_prefix" ] && { wineserver -k 2>/dev/null || true; }
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap end EXIT
trap 'exit 1' INT TERM

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$scratch/prefix
    own_prefix=yes
fi

# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$scratch/display")

(cd "$(dirname "$program")" && exec wine "$(basename "$program")") </dev/null >/dev/null 2>&1 &
program_pid=$!

# Read through files: a Wine server started by a call keeps a pipe open for as long as it runs.
inspect() {
    wine "$inspector" "$1" </dev/null >"$scratch/$1" 2>>"$scratch/wine.log" || true
    tr -d '\r' <"$scratch/$1"
}

title=$(inspect title)
echo "main window: $title"
[ "$title" = "100Quorlin V9" ] || { echo "expected the title 100Quorlin V9"; exit 1; }
xdotool search --name '^100Quorlin V9$' >/dev/null || { echo "no X window of that title"; exit 1; }

# The entry row, the notice and the error report through the program's own handlers.
inspect entry >/dev/null
cat "$scratch/entry"
expected="hours: 12
Enter moves to the minutes: yes
notice: 任务添加成功！
error report: '''' is not a valid integer value."
[ "$(tr -d '\r' <"$scratch/entry")" = "$expected" ] || { echo "expected:"; echo "$expected"; exit 1; }

closed=$(inspect close)
echo "after a close: $closed"
[ "$closed" = hidden ] || { echo "a close is to hide the main window"; exit 1; }
kill -0 "$program_pid" 2>/dev/null || { echo "a close ended the program"; exit 1; }

question=$(inspect quit)
echo "exit question: $question"
[ "$question" = "确实要退出本程序么？       " ] || { echo "unexpected exit question"; exit 1; }

# The answer Yes ends the program; then no Wine process of the prefix is left.
for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "the program did not end after Yes"
    exit 1
fi
wait "$program_pid" || { echo "the program ended with status $?"; exit 1; }
program_pid=
timeout 30 wineserver -w || { echo "Wine processes were still running 30 s after the end"; exit 1; }
echo "the program ended through the exit question; no Wine process is left"
