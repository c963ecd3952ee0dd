#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the Windows edition under Wine beside bench/win32/bare_window.exe, a bare Win32
# window with the same list, in one private X session (Xvfb and openbox) and one warm Wine
# prefix, the two programs taking turns:
#
#   (a) start-up: from `wine PROGRAM.exe` to its window viewable (Wine's loader included);
#   (b) peak resident memory (VmHWM) of the program's process 5 s after its start;
#   (c) CPU (user + system) of the program's process and of the Wine server over 60 s idle,
#       from 15 s after the start, the list empty;
#   and the size of each .exe.
#
#   bench/windows-compare.sh [BUILD_DIR]     (default build-windows/, made by scripts/windows.sh)
#
# RUNS (5) start-up and memory runs after one uncounted start each, CPU_SECONDS (60). Takes
# about 4 minutes.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-windows}
RUNS=${RUNS:-5}
CPU_SECONDS=${CPU_SECONDS:-60}
source "$root/scripts/packages.sh"
ensure_packages wine64 wine xvfb xauth openbox xdotool x11-utils procps pulseaudio pulseaudio-utils

programs=("$build/bench/bare_window.exe" "$build/quorlin.exe")
titles=("bare window" "100Quorlin V9")
for program in "${programs[@]}"; do
    [ -f "$program" ] || {
        echo "missing $program: run scripts/windows.sh first" >&2
        exit 1
    }
done

unset WINEPREFIX # a prefix of the run's own
# shellcheck source=../tests/windows/wine_session.sh
source "$root/tests/windows/wine_session.sh"
start_xvfb
openbox >/dev/null 2>&1 &
pids+=($!)
# Without a sound server MCI cannot open the sound, and the program's start-up report would wait.
start_pulseaudio
wineboot -u </dev/null >/dev/null 2>&1
timeout 120 wineserver -w
# A server that stays keeps every start warm, as on a desktop where Wine is already running.
wineserver -p -f </dev/null >/dev/null 2>&1 &
server_pid=$!
pids+=("$server_pid")

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# cpu_ticks PID: user + system time of PID so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# launch I: starts program I from its own folder; sets launched_pid, and startup_ms once its
# window is viewable.
launch() {
    local started
    started=$(now_ms)
    (cd "$(dirname "${programs[$1]}")" && exec wine "$(basename "${programs[$1]}")") \
        </dev/null >/dev/null 2>&1 &
    launched_pid=$!
    until xdotool search --onlyvisible --name "^${titles[$1]}\$" >/dev/null 2>&1; do
        [ $(($(now_ms) - started)) -lt 60000 ] || {
            echo "${titles[$1]}: no window within 60 s" >&2
            exit 1
        }
        sleep 0.01
    done
    startup_ms=$(($(now_ms) - started))
}
# Wine's programs do not end on SIGTERM.
finish() {
    kill -KILL "$launched_pid" 2>/dev/null
    wait "$launched_pid" 2>/dev/null
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The first start of each program in a new prefix also fills Wine's caches: not counted.
for i in 0 1; do
    launch "$i"
    finish
done
declare -A startup memory
for run in $(seq "$RUNS"); do
    for i in 0 1; do
        launch "$i"
        startup[$i]+="$startup_ms "
        sleep 5
        memory[$i]+="$(awk -v k="$(peak_kib "$launched_pid")" 'BEGIN { printf "%.1f", k / 1024 }') "
        finish
    done
done

declare -A cpu server_cpu
hz=$(getconf CLK_TCK)
for i in 0 1; do
    launch "$i"
    # Wine's media set-up behind MCI goes on for seconds after the window shows.
    sleep 15
    before=$(cpu_ticks "$launched_pid") server_before=$(cpu_ticks "$server_pid")
    sleep "$CPU_SECONDS"
    cpu[$i]=$((($(cpu_ticks "$launched_pid") - before) * 1000 / hz))
    server_cpu[$i]=$((($(cpu_ticks "$server_pid") - server_before) * 1000 / hz))
    finish
done

echo "== quorlin.exe beside bare_window.exe under Wine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%FT%TZ)"
printf '%-34s %12s %12s\n' "" bare_window quorlin
printf '%-34s %12s %12s\n' ".exe size (KiB)" $(($(stat -c %s "${programs[0]}") / 1024)) \
    $(($(stat -c %s "${programs[1]}") / 1024))
for i in 0 1; do medians_startup[$i]=$(tr ' ' '\n' <<<"${startup[$i]}" | grep . | median); done
for i in 0 1; do medians_memory[$i]=$(tr ' ' '\n' <<<"${memory[$i]}" | grep . | median); done
printf '%-34s %12s %12s   runs: %s | %s\n' "(a) start-up, median (ms)" "${medians_startup[0]}" \
    "${medians_startup[1]}" "${startup[0]}" "${startup[1]}"
printf '%-34s %12s %12s   runs: %s | %s\n' "(b) peak resident, median (MiB)" "${medians_memory[0]}" \
    "${medians_memory[1]}" "${memory[0]}" "${memory[1]}"
printf '%-34s %12s %12s\n' "(c) CPU over ${CPU_SECONDS} s idle (ms)" "${cpu[0]}" "${cpu[1]}"
printf '%-34s %12s %12s\n' "    Wine server meanwhile (ms)" "${server_cpu[0]}" "${server_cpu[1]}"
awk -v a="${medians_startup[1]}" -v b="${medians_startup[0]}" -v m="${medians_memory[1]}" \
    -v n="${medians_memory[0]}" 'BEGIN { printf "quorlin / bare_window: start-up %.2fx, memory %.2fx\n", a / b, m / n }'
