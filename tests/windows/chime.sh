#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The alert's sound on Wine's MCI device (chime_probe.exe), a private PulseAudio recorded from its
# sink, dated by the wall clock (monitor.py):
# - closed at random points of the loop, the chime is silent within 200 ms, and nothing sounds
#   again after the close;
# - the sound server killed during the alert and started again: Wine's device goes on as if it
#   played, so the silence shows only at the end of the repetition, where the device is opened
#   anew: the bell rings within a repetition, and the chime is back at the next one, with no
#   bell from then on.
# Prints RESULT lines with the figures.
# Usage: chime.sh CHIME_PROBE_EXE SOUND_MP3
set -euo pipefail
probe=$1
sound=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=wine_session.sh
source "$here/wine_session.sh"

now_ms() { date +%s%3N; }
start_pulseaudio
record() {
    python3 "$here/monitor.py" record "$scratch/$1" &
    pids+=($!)
    wait_for 10 test -s "$scratch/$1.base" || fail "the recording $1 did not start"
}
event_after() { # event_after EVENT MS: the time of the first EVENT at or after MS
    awk -v e="$1" -v t="$2" '$2 == e && $1 >= t { print $1; exit }' "$scratch/events"
}
has_event_after() { [ -n "$(event_after "$1" "$2")" ]; }

record closes
mkfifo "$scratch/commands"
wine "$probe" "$(winepath -w "$sound")" <"$scratch/commands" >"$scratch/events" 2>/dev/null &
pids+=($!)
exec 3>"$scratch/commands"
wait_for 90 has_event_after heard 0 || fail "the chime was never heard: $(cat "$scratch/events")"

echo "== closes at random points of the loop"
for close in 1 2 3 4 5 6 7 8 9 10; do
    sleep "$((RANDOM % 2300 / 1000)).$((RANDOM % 10))"
    echo hide >&3
    sleep 0.7
    echo show >&3
    wait_for 5 has_event_after heard "$(now_ms)" || true
    sleep 0.3
    : "$close"
done
echo hide >&3
sleep 0.7
python3 "$here/monitor.py" closes "$scratch/closes" "$scratch/events" ||
    fail "a close was not silent in time: $(cat "$scratch/events")"

echo "== the sound server restarted during an alert"
echo show >&3
wait_for 5 has_event_after heard "$(now_ms)" || fail "the chime did not come back after the closes"
sleep 1
killed=$(now_ms)
kill -KILL "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
wait_for 5 has_event_after bell "$killed" || fail "no bell after the server was killed"
bell=$(($(event_after bell "$killed") - killed))
start_pulseaudio
ready=$(now_ms)
record back
wait_for 5 has_event_after heard "$ready" || fail "the chime did not come back: $(cat "$scratch/events")"
heard=$(($(event_after heard "$ready") - ready))
sleep 2
exec 3>&-
wait_for 10 sh -c "! kill -0 ${pids[2]} 2>/dev/null" || true
audible=$(python3 "$here/monitor.py" back "$scratch/back" "$ready") || fail "the chime was not heard after the restart"
bells_after=$(awk -v t="$((ready + heard))" '$2 == "bell" && $1 > t' "$scratch/events" | wc -l)
echo "RESULT bell $bell ms after the kill; the player heard again $heard ms and the recording $audible ms after the server was back; $bells_after bells after that"
# The chime lasts 2.5 s; a tick may come late on a busy machine.
[ "$bell" -le 3200 ] || fail "the bell came $bell ms after the kill"
[ "$heard" -le 3200 ] || fail "the chime came back $heard ms after the server"
[ "$bells_after" -eq 0 ] || fail "the bell rang with the chime"
echo "== done"
