#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The alert's sound on Wine's MCI device (chime_probe.exe), a private PulseAudio recorded from its
# sink, dated by the wall clock (monitor.py):
# closed at random points of the loop, the chime is silent within 200 ms, and nothing sounds
# again after the close. Prints the figures.
# Usage: chime.sh CHIME_PROBE_EXE SOUND_MP3
set -euo pipefail
probe=$1
sound=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=wine_session.sh
source "$here/wine_session.sh"

start_pulseaudio
record() {
    python3 "$here/monitor.py" record "$scratch/$1" &
    pids+=($!)
    wait_for 10 test -s "$scratch/$1.base" || fail "the recording $1 did not start"
}
# has_event_after EVENT MS: the probe has printed EVENT at or after MS.
has_event_after() {
    [ -n "$(awk -v e="$1" -v t="$2" '$2 == e && $1 >= t { print $1; exit }' "$scratch/events")" ]
}

record closes
mkfifo "$scratch/commands"
wine "$probe" "$(winepath -w "$sound")" <"$scratch/commands" >"$scratch/events" 2>/dev/null &
pids+=($!)
exec 3>"$scratch/commands"
wait_for 90 has_event_after heard 0 || fail "the chime was never heard: $(cat "$scratch/events")"

echo "== closes at random points of the loop"
# Ten closes, each 0 to 2.9 s into the 2.5-s chime's loop, each shown again 0.7 s later: a close
# in a quiet stretch of the chime is left out of the judgement.
for _ in $(seq 10); do
    sleep "$((RANDOM % 3)).$((RANDOM % 10))"
    echo hide >&3
    sleep 0.7
    echo show >&3
    sleep 0.3
done
echo hide >&3
sleep 0.7
exec 3>&-
python3 "$here/monitor.py" closes "$scratch/closes" "$scratch/events" ||
    fail "a close was not silent in time: $(cat "$scratch/events")"

echo "== done"
