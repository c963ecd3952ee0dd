#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the program beside bench/bare_window, the least a program of this kind can cost, in
# one private X session (Xvfb, openbox and trayer, so that the tray icon docks; the session of
# the end-to-end checks, tests/e2e/xsession.sh):
#
#   (a) start-up: from the fork to the main window viewable (bench/startup_probe: exec, loading,
#       the program's start-up and the window manager mapping the window; not the first paint);
#   (b) peak resident memory (VmHWM) 5 s after the start, nothing entered;
#   (c) CPU (run time of all threads) over 60 s while idle with 100 tasks in the list and
#       the alert hidden; the window spans one countdown pass, which rewrites every row;
#   (d) CPU over 60 s with the alert shown and the reminder sound looping (the program only).
#
# For (c) and (d) the 100 tasks are typed into the main window with xdotool: first one of
# 0 h 3 min, then 99 of 9 h 0 min, each confirmed in its notice box. The short task alerts on
# the second countdown pass, some 120 s after the start, which leaves the idle window before it
# free of the alert. bare_window gets its 100 rows filled from the command line.
# The X server's and the window manager's CPU over the same windows is shown beside, as work the
# program causes outside its own process. CPU times are perf's task clock, in nanoseconds, of
# every thread including those that start or end within the window (/proc/PID/stat counts 10 ms
# ticks, too coarse for an idle minute).
#
#   bench/compare.sh [BUILD_DIR]        (default /tmp/bench-build; configured Release if new)
#
# RUNS (5) start-up and memory runs, CPU_RUNS (3) CPU runs, CPU_SECONDS (60) per program.
# BASELINE=PROGRAM adds another build of the program (an earlier commit's Release build, its
# sound.mp3 beside it) to the start-up and memory runs, in turn with the other two, so that
# "no worse than before" is judged on one machine at one time: the ratio to the bare window
# moves with the machine's speed from one hour to the next. CPU_RUNS=0 measures only (a), (b).
# Target misses are reported, never fatal. Takes about 13 minutes with the defaults.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-/tmp/bench-build}
RUNS=${RUNS:-5}
CPU_RUNS=${CPU_RUNS:-3}
CPU_SECONDS=${CPU_SECONDS:-60}

readonly MAIN_TITLE='100Quorlin V9' NOTICE_TITLE='30Quorlin' ALERT_TITLE='Timer Message!'

XSESSION_DESKTOP=openbox XSESSION_POLL=0.02
# shellcheck source=../tests/e2e/xsession.sh
source "$root/tests/e2e/xsession.sh"

log() { xs_log "$*"; }
die() {
    log "$*"
    exit 1
}

# --- build -----------------------------------------------------------------------------------

log "building in $build"
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUORLIN_BENCH=ON \
    >"$build.configure.log" 2>&1 || die "configure failed, see $build.configure.log"
cmake --build "$build" --target quorlin bare_window startup_probe >"$build.build.log" 2>&1 ||
    die "build failed, see $build.build.log"
app_exe=$build/app/quorlin
bare_exe=$build/bench/bare_window
probe_exe=$build/bench/startup_probe
baseline_exe=${BASELINE:-}
[ -z "$baseline_exe" ] || [ -x "$baseline_exe" ] || die "BASELINE $baseline_exe is not a program"

# --- the X session ---------------------------------------------------------------------------

command -v perf >/dev/null || die "missing perf (Debian: linux-perf)"
perf stat -e task-clock -- true >/dev/null 2>&1 ||
    die "perf may not count here (see /proc/sys/kernel/perf_event_paranoid)"
# openbox and trayer, so that the tray icon docks, with the session's own bus: without one, the
# first D-Bus client (Qt's accessibility bridge, the tray) would launch one through dbus-launch.
xsession_start || die "the X session did not start"
scratch=$XSESSION_DIR
export LANG=C.UTF-8 # the program's titles and texts are Chinese
export SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM
running_pid=
trap 'status=$?; [ -z "$running_pid" ] || stop_program "$running_pid"; _xs_exit $status' EXIT
log "X session on $DISPLAY (Xvfb $XSESSION_XSERVER_PID, openbox $XSESSION_WM_PID)"

# --- helpers ---------------------------------------------------------------------------------

# start_program TITLE PROGRAM [ARGS...]: prints "PID MS" (MS: fork to window viewable). Run in
# a command substitution, so the caller records the pid in running_pid.
start_program() {
    "$probe_exe" "$scratch/program.log" 30 "$@"
}

# start_named bare|real|base: start_program for one of the programs compared.
start_named() {
    case $1 in
    bare) start_program bare "$bare_exe" ;;
    real) start_program "$MAIN_TITLE" "$app_exe" ;;
    base) start_program "$MAIN_TITLE" "$baseline_exe" ;;
    esac
}

stop_program() {
    kill "$1" 2>/dev/null
    wait_until 5 process_ended "$1" || kill -KILL "$1" 2>/dev/null
    wait_until 5 process_ended "$1"
    running_pid=
}

# The threads of PID that SDL plays audio devices on, as a comma-separated list.
audio_threads() {
    local task comm ids=()
    for task in /proc/"$1"/task/*; do
        read -r comm <"$task/comm" 2>/dev/null && [[ $comm == SDLAudio* ]] && ids+=("${task##*/}")
    done
    (IFS=,; echo "${ids[*]}")
}

# task_clock_ms FILE: the task-clock count of a `perf stat -x,` report, in ms; 0 if none.
task_clock_ms() {
    awk -F, '$3 == "task-clock" && $1 ~ /^[0-9.]+$/ { ms = $1 } END { printf "%.1f", ms }' "$1"
}

vmhwm_mib() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# measure_cpu PID SECONDS: prints "APP_MS XWM_MS AUDIO_MS", the CPU used over the next SECONDS
# by PID, by the X server and the window manager together, and by the threads SDL plays audio
# devices on (part of APP_MS); fails when PID ends meanwhile.
measure_cpu() {
    local pid=$1 audio counters=()
    audio=$(audio_threads "$pid")
    perf stat -e task-clock -x, -o "$scratch/app.perf" -p "$pid" -- sleep "$2" &
    counters+=("$!")
    perf stat -e task-clock -x, -o "$scratch/xwm.perf" \
        -p "$XSESSION_XSERVER_PID,$XSESSION_WM_PID" -- sleep "$2" &
    counters+=("$!")
    : >"$scratch/audio.perf"
    if [ -n "$audio" ]; then
        perf stat -e task-clock -x, -o "$scratch/audio.perf" -t "$audio" -- sleep "$2" &
        counters+=("$!")
    fi
    wait "${counters[@]}"
    process_running "$pid" || return 1
    echo "$(task_clock_ms "$scratch/app.perf") $(task_clock_ms "$scratch/xwm.perf")" \
        "$(task_clock_ms "$scratch/audio.perf")"
}

active_title() { xdo getactivewindow getwindowname 2>/dev/null; }
is_active() { [ "$(active_title)" = "$1" ]; }

# Presses Return in the notice box that confirms an added task, and waits for the main window.
confirm_notice() {
    wait_until 10 is_active "$NOTICE_TITLE" || return 1
    xdo key Return
    wait_until 10 is_active "$MAIN_TITLE"
}

# type_task HOURS MINUTES TEXT: with the focus in the hours field, as the program starts.
type_task() {
    xdo type -- "$1" && xdo key Return && xdo type -- "$2" && xdo key Return &&
        xdo type -- "$3" && xdo key Return && confirm_notice
}

# The short task first, then back to the hours field (Shift+Tab from the task field passes the
# add button and the minutes field) for one 9 h 0 min task; Return in the task field adds the
# same task again, which fills the remaining 98 slots.
fill_tasks() {
    local i
    wait_until 10 is_active "$MAIN_TITLE" || return 1
    type_task 0 3 t || return 1
    xdo key shift+Tab shift+Tab shift+Tab
    type_task 9 0 t || return 1
    for ((i = 3; i <= 100; i++)); do
        xdo key Return && confirm_notice || return 1
    done
}

alert_shown() { visible_window "^$ALERT_TITLE\$" >/dev/null; }

median() {
    tr ' ' '\n' | grep -v '^$' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR == 0) { print "n/a"; exit }
              if (NR % 2) print v[(NR + 1) / 2]
              else printf "%g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a";
                                     else printf "%.2fx", a / b }'
}

# --- (a) start-up and (b) memory --------------------------------------------------------------

declare -A startup memory idle_cpu idle_xwm idle_audio idle_hwm
alert_cpu='' alert_xwm='' alert_audio='' alert_hwm='' notes=()

programs=(bare real)
[ -z "$baseline_exe" ] || programs+=(base)

# One unmeasured start of each first, so that all find their libraries in the page cache.
for program in "${programs[@]}"; do
    out=$(start_named $program) || die "the $program window did not show"
    stop_program "${out%% *}"
done

log "start-up and memory: $RUNS runs each, in turn"
for ((run = 1; run <= RUNS; run++)); do
    for program in "${programs[@]}"; do
        out=$(start_named $program) || {
            notes+=("start-up run $run of $program failed")
            continue
        }
        read -r pid ms <<<"$out"
        running_pid=$pid
        sleep 5
        if process_running "$pid"; then
            startup[$program]+="$ms "
            memory[$program]+="$(vmhwm_mib "$pid") "
        else
            notes+=("start-up run $run: $program ended within 5 s")
        fi
        stop_program "$pid"
    done
done

# --- (c) idle and (d) alert -------------------------------------------------------------------

bare_cpu_run() {
    local out pid cpu own xwm audio
    out=$(start_program bare "$bare_exe" 100) || return 1
    pid=${out%% *}
    running_pid=$pid
    sleep 2
    cpu=$(measure_cpu "$pid" "$CPU_SECONDS") || return 1
    read -r own xwm audio <<<"$cpu"
    idle_cpu[bare]+="$own "
    idle_xwm[bare]+="$xwm "
    idle_audio[bare]+="$audio "
    idle_hwm[bare]+="$(vmhwm_mib "$pid") "
    stop_program "$pid"
}

real_cpu_run() {
    local out pid started filled idle_end alert_at cpu own xwm audio
    started=$(_xs_now_ms)
    out=$(start_program "$MAIN_TITLE" "$app_exe") || return 1
    pid=${out%% *}
    running_pid=$pid
    fill_tasks || {
        notes+=("typing the tasks failed (active window: $(active_title))")
        return 1
    }
    filled=$(($(_xs_now_ms) - started))
    log "  100 tasks typed in $((filled / 1000)).$((filled % 1000 / 100)) s"
    # The idle window must cover the first countdown pass (60 s) and end before the alert.
    if [ $((filled + 2000)) -ge 58000 ]; then
        notes+=("typing took $((filled / 1000)) s: the idle window would miss the first pass")
        return 1
    fi
    sleep 2
    cpu=$(measure_cpu "$pid" "$CPU_SECONDS") || return 1
    idle_end=$(($(_xs_now_ms) - started))
    if alert_shown; then
        notes+=("the alert showed during an idle window; run discarded")
        return 1
    fi
    read -r own xwm audio <<<"$cpu"
    idle_cpu[real]+="$own "
    idle_xwm[real]+="$xwm "
    idle_audio[real]+="$audio "
    idle_hwm[real]+="$(vmhwm_mib "$pid") "

    # Polled slowly, so as to leave the machine quiet for the measurement that follows.
    XSESSION_POLL=0.25 wait_until 100 alert_shown || {
        notes+=("no alert within 100 s of the idle window's end")
        return 1
    }
    alert_at=$(($(_xs_now_ms) - started))
    log "  idle window ended at $((idle_end / 1000)) s, alert shown at $((alert_at / 1000)) s"
    cpu=$(measure_cpu "$pid" "$CPU_SECONDS") || return 1
    alert_shown || notes+=("the alert was no longer shown at the end of a measurement")
    read -r own xwm audio <<<"$cpu"
    alert_cpu+="$own "
    alert_xwm+="$xwm "
    alert_audio+="$audio "
    alert_hwm+="$(vmhwm_mib "$pid") "
    stop_program "$pid"
}

[ "$CPU_RUNS" -eq 0 ] ||
    log "CPU: $CPU_RUNS runs each of ${CPU_SECONDS} s, alternating (the program's take ~3 min)"
for ((run = 1; run <= CPU_RUNS; run++)); do
    log "CPU run $run: bare_window"
    bare_cpu_run || notes+=("CPU run $run of bare_window failed")
    [ -n "$running_pid" ] && stop_program "$running_pid"
    log "CPU run $run: quorlin"
    real_cpu_run || notes+=("CPU run $run of quorlin failed")
    [ -n "$running_pid" ] && stop_program "$running_pid"
done

# --- report ----------------------------------------------------------------------------------

row() { printf '%-34s %-36s %10s %s\n' "$@"; }
section() {
    local title=$1 unit=$2 target=$3 b r mb mr
    b=${4:-} r=${5:-}
    mb=$(median <<<"$b")
    mr=$(median <<<"$r")
    echo
    echo "$title ($unit)"
    row "" "runs" "median"
    row "  bare_window" "$b" "$mb"
    row "  quorlin" "$r" "$mr"
    row "  quorlin / bare_window" "" "$(ratio "$mr" "$mb")" "${target:+(target <= $target)}"
}

# baseline_rows QUORLIN_RUNS BASELINE_RUNS BARE_RUNS: the baseline beside the other two.
baseline_rows() {
    [ -n "$baseline_exe" ] || return 0
    local mr mbase
    mr=$(median <<<"$1")
    mbase=$(median <<<"$2")
    row "  baseline" "$2" "$mbase"
    row "  baseline / bare_window" "" "$(ratio "$mbase" "$(median <<<"$3")")"
    row "  quorlin / baseline" "" "$(ratio "$mr" "$mbase")"
}

echo
echo "== quorlin beside bare_window: $(nproc) cores, Xvfb $DISPLAY + openbox + trayer," \
    "SDL_AUDIODRIVER=dummy, $(date -u +%Y-%m-%dT%H:%MZ)"
[ -z "$baseline_exe" ] || echo "   baseline: $baseline_exe"
section "(a) start-up, fork to main window viewable" ms 1.3x "${startup[bare]:-}" \
    "${startup[real]:-}"
baseline_rows "${startup[real]:-}" "${startup[base]:-}" "${startup[bare]:-}"
section "(b) peak resident memory 5 s after start (VmHWM)" MiB 1.3x "${memory[bare]:-}" \
    "${memory[real]:-}"
baseline_rows "${memory[real]:-}" "${memory[base]:-}" "${memory[bare]:-}"
cpu_sections() {
    section "(c) CPU over ${CPU_SECONDS} s, idle, 100 tasks, alert hidden" ms 1.5x \
        "${idle_cpu[bare]:-}" "${idle_cpu[real]:-}"
    section "    of which SDL's audio thread" ms "" "${idle_audio[bare]:-}" "${idle_audio[real]:-}"
    section "    X server + window manager CPU over the same windows" ms "" "${idle_xwm[bare]:-}" \
        "${idle_xwm[real]:-}"
    section "    VmHWM at the end of the idle window" MiB "" "${idle_hwm[bare]:-}" \
        "${idle_hwm[real]:-}"
    echo
    echo "(d) alert shown, sound looping, CPU over ${CPU_SECONDS} s (quorlin only)"
    row "" "runs" "median"
    row "  quorlin CPU (ms)" "$alert_cpu" "$(median <<<"$alert_cpu")"
    row "    of which SDL's audio thread" "$alert_audio" "$(median <<<"$alert_audio")"
    row "  X server + window manager (ms)" "$alert_xwm" "$(median <<<"$alert_xwm")"
    row "  VmHWM at the end (MiB)" "$alert_hwm" "$(median <<<"$alert_hwm")"
}
[ "$CPU_RUNS" -eq 0 ] || cpu_sections
if [ ${#notes[@]} -gt 0 ]; then
    echo
    echo "Notes:"
    printf '  - %s\n' "${notes[@]}"
fi
