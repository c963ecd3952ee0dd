#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How often a stop or a resume clicks on a real sound server: runs the stop-and-resume measurement
# of sound_server_test (seven stops in a row, every step compared with the tone's own) RUNS times
# on each server, with `stress-ng --cpu 2` beside it when STRESS=1, and counts the runs that
# clicked. The fade races the server's cycle, so this is counted, not checked.
#
#   bench/stop-clicks.sh [BUILD_DIR] [RUNS]      (default build/, 10 runs)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
test_exe=$build/tests/sound/sound_server_test
[ -x "$test_exe" ] || { echo "no $test_exe: build the target sound_server_test first" >&2; exit 2; }

if [ "${STRESS:-0}" = 1 ]; then
    stress-ng --cpu 2 --quiet &
    stress_pid=$!
    trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
fi

for server in pulseaudio pipewire; do
    clicked=0
    for ((run = 1; run <= runs; run++)); do
        if ! "$root/tests/sound/with_sound_server.sh" "$server" "$test_exe" \
            --gtest_also_run_disabled_tests \
            --gtest_filter='SoundServer.DISABLED_EveryStopIsRampedWhereverTheServerIsInItsCycle' \
            >"$build/stop-clicks.$server.$run.log" 2>&1; then
            clicked=$((clicked + 1))
            grep -h 'clicks (' "$build/stop-clicks.$server.$run.log"
        fi
    done
    echo "$server: $clicked of $runs runs clicked (stress: ${STRESS:-0})"
done
