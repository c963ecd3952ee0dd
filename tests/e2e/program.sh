# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034,SC2154 # constants and state shared with the scripts that source it
# The program under test and the steps every end-to-end check shares: starting it in a
# private X session, its tray menu and its exit question, and failing with a clear report.
# A check sets E2E_NAME to its name and sources this file with its own arguments in place: the one
# argument is the program's path, which becomes `app`.

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_QUORLIN (an executable)" >&2
    exit 2
fi
app=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=xsession.sh
source "$here/xsession.sh"

export LANG=${LANG:-C.UTF-8}
case $LANG in *UTF-8 | *utf8) ;; *) export LANG=C.UTF-8 ;; esac # Chinese titles need UTF-8
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}               # no sound card in CI
# The program alone may run in another locale (E2E_LOCALE, found in E2E_LOCPATH when that is
# set) and on a clock the check moves (E2E_FAKE_CLOCK=1, see bring_minute_pass): the tools that
# drive it keep LANG and the real time.
E2E_LOCALE=${E2E_LOCALE:-}
E2E_LOCPATH=${E2E_LOCPATH:-}
E2E_FAKE_CLOCK=${E2E_FAKE_CLOCK:-0}
readonly FAKETIME_LIBRARY=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
# Preloaded with it, for the condition variables' timed waits (fake_clock_waits.cpp); built
# beside the program in the build folder.
E2E_FAKE_CLOCK_WAITS=${E2E_FAKE_CLOCK_WAITS:-$(dirname "$app")/../tests/e2e/libfake_clock_waits.so}
# Under AddressSanitizer: libdbus (loaded by Qt) leaks at exit.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

readonly MAIN_TITLE='^100Quorlin V9$'
readonly ERROR_BOX_TITLE='^30Quorlin$'
readonly QUESTION_TITLE='^退出确认$'
readonly CLIENT_WIDTH=426 CLIENT_HEIGHT=368
readonly CENTRE_TOLERANCE=4 # pixels
# centred_within_tolerance DX DY: frame_off_centre's offsets (half pixels) are within tolerance.
centred_within_tolerance() {
    [ "${1#-}" -le $((2 * CENTRE_TOLERANCE)) ] && [ "${2#-}" -le $((2 * CENTRE_TOLERANCE)) ]
}
# The tray menu's entries in order, by label ("" is the separator). The keys reach an entry by
# its place, so choose_menu_item finds the label's place here; tray_host.sh checks this list
# against the menu the program exports.
readonly TRAY_MENU=("显示主窗口" "" "退出")

# Seconds after which a check that hangs reports where it stands (CTest's timeout is later).
E2E_DEADLINE=${E2E_DEADLINE:-150}
app_pid=
launched_pid=
e2e_watchdog=
launched_ms=  # when the program was launched
main_mapped_ms= # when its main window was first seen mapped
app_log=
exit_code=
started_ms=$(_xs_now_ms)

fail() {
    echo "FAIL: $*" >&2
    trap - TERM
    # A check may say what it found before the failure.
    if declare -F e2e_on_fail >/dev/null; then e2e_on_fail >&2; fi
    describe_processes >&2
    if [ -n "${DISPLAY:-}" ]; then
        local box
        # A box that comes up late explains most later failures: say so first.
        if [ -n "$app_pid" ] && box=$(visible_window "$ERROR_BOX_TITLE" "$app_pid"); then
            echo "  note: an error report box titled \"30Quorlin\" is on screen (window $box)" >&2
        fi
        echo "  viewable windows of the program:" >&2
        if [ -n "$app_pid" ]; then describe_windows "$app_pid" >&2; fi
        local shot="${E2E_ARTIFACT_DIR:-$PWD}/${E2E_NAME}-failure.png"
        screenshot "$shot" && echo "  screenshot: $shot" >&2
    fi
    if [ -n "$app_log" ] && [ -s "$app_log" ]; then
        echo "  last lines of the program's output:" >&2
        tail -n 30 "$app_log" | sed 's/^/    /' >&2
    fi
    exit 1
}

step() { xs_log "$(( $(_xs_now_ms) - started_ms )) ms: $*"; }

require_running() {
    process_running "$app_pid" || {
        reap_program "$1"
        fail "$1: expected the program to keep running, but it ended with exit code $exit_code"
    }
}

# reap_program STEP: once the program has ended, waits (with a deadline) for what launched it
# (the program itself, or strace, which ends only when every process it traces has ended) and
# sets exit_code.
reap_program() {
    wait_until "$XSESSION_TIMEOUT" process_ended "$launched_pid" ||
        fail "$1: the program ended, but what launched it (pid $launched_pid) is still running"
    wait "$launched_pid"
    exit_code=$?
}

# open_network_sockets PID: the sockets PID holds open that are neither Unix nor netlink ones,
# one "fd -> socket:[inode]" a line.
open_network_sockets() {
    local links link fd known inode
    # The descriptors first: a local socket opened meanwhile is then in the tables read after.
    links=$(for fd in /proc/"$1"/fd/*; do
        link=$(readlink "$fd") && [[ $link == socket:* ]] && echo "${fd##*/} -> $link"
    done)
    known=" $({ awk 'NR > 1 { print $7 }' "/proc/$1/net/unix"
        awk 'NR > 1 { print $10 }' "/proc/$1/net/netlink"; } 2>/dev/null | tr '\n' ' ') "
    while read -r link; do
        [ -n "$link" ] || continue
        inode=${link##*[}
        [[ $known == *" ${inode%]} "* ]] || echo "$link"
    done <<<"$links"
}

# describe_processes: the launched process and its descendants, for failure messages.
describe_processes() {
    [ -n "$launched_pid" ] || return 0
    echo "  processes of the run (launched pid $launched_pid, program pid ${app_pid:-unknown}):"
    ps -e -o pid=,ppid=,stat=,etime=,args= | awk -v root="$launched_pid" '
        { parent[$1] = $2; line[$1] = $0 }
        END {
            for (pid in line) {
                for (p = pid; p in parent && p != root; p = parent[p]) {}
                if (p == root) print "    " line[pid]
            }
        }'
}

# Fails when the start-up error report box is on screen (it means sound.mp3 was not found
# beside the executable, or something else went wrong at start).
require_no_error_box() {
    local box
    if box=$(visible_window "$ERROR_BOX_TITLE" "$app_pid"); then
        fail "$1: an error report box titled \"30Quorlin\" is on screen (window $box;" \
            "is sound.mp3 beside $app?)"
    fi
}

# Right-clicks the tray icon and waits for the menu; sets MENU to the menu's window id.
# (Helpers that can fail set variables rather than print, so that fail exits the script and not
# a command substitution's subshell.)
open_tray_menu() {
    local icon x y w h
    icon=$(tray_icon_of "$app_pid") || fail "$1: the tray icon is no longer docked in the tray"
    read -r x y w h < <(window_geometry "$icon")
    xdo mousemove --sync $((x + w / 2)) $((y + h / 2)) click 3
    MENU=$(wait_until "$XSESSION_TIMEOUT" popup_menu_of "$app_pid") ||
        fail "$1: a right click on the tray icon at ($((x + w / 2)), $((y + h / 2)))" \
            "opened no menu within ${XSESSION_TIMEOUT} s"
}

# choose_menu_item STEP LABEL: opens the tray menu and chooses the entry LABEL with the keyboard.
choose_menu_item() {
    local sh entry downs=()
    for entry in "${TRAY_MENU[@]}"; do
        [ -n "$entry" ] && downs+=(Down) # the keys pass over separators
        [ "$entry" = "$2" ] && break
    done
    [ "$entry" = "$2" ] || fail "$1: the tray menu has no entry \"$2\""
    open_tray_menu "$1"
    # The menu opens under the pointer; move the pointer away so hovering cannot pick an item
    # before the keys do.
    read -r _ sh < <(screen_size)
    xdo mousemove --sync 5 $((sh - 5))
    xdo key "${downs[@]}" Return
    wait_until "$XSESSION_TIMEOUT" window_gone "$MENU" >/dev/null ||
        fail "$1: the tray menu (window $MENU) stayed open after choosing \"$2\" with the keyboard"
}

# close_main_window STEP: closes the main window ($main) as its user does.
close_main_window() {
    activate_window "$main" || fail "$1: the main window (window $main) could not be focused"
    xdo key alt+F4
}

# Chooses "退出" and waits for the question box; sets BOX to its window id.
ask_to_quit() {
    choose_menu_item "$1" "退出"
    BOX=$(wait_for_window "$QUESTION_TITLE" "$app_pid") ||
        fail "$1: expected a question box titled \"退出确认\" after choosing \"退出\";" \
            "none appeared within ${XSESSION_TIMEOUT} s"
    activate_window "$BOX" || fail "$1: the question box (window $BOX) could not be focused"
}

# answer_no STEP KEY: asks to quit, answers with KEY, and checks that nothing changed.
answer_no() {
    ask_to_quit "$1"
    xdo key "$2"
    wait_window_gone "$QUESTION_TITLE" "$app_pid" >/dev/null ||
        fail "$1: the question box stayed open after pressing $2"
    require_running "$1: after answering the question box with $2 (No)"
    tray_icon_of "$app_pid" >/dev/null ||
        fail "$1: after answering No, the tray icon is gone from the tray"
    visible_window "$MAIN_TITLE" "$app_pid" >/dev/null ||
        fail "$1: after answering No, the main window is no longer shown"
}

# check_main_window WIN STEP [soft]: checks the main window's size and that it is centred.
check_main_window() {
    local win=$1 x y w h sw sh
    read -r x y w h < <(window_geometry "$win")
    [ -n "${h:-}" ] || fail "$2: the main window (window $win) went away while being measured"
    if [ "$w" -ne "$CLIENT_WIDTH" ] || [ "$h" -ne "$CLIENT_HEIGHT" ]; then
        fail "$2: expected a client area of ${CLIENT_WIDTH}x${CLIENT_HEIGHT}, saw ${w}x${h}"
    fi
    read -r sw sh < <(screen_size)
    # Centred means the whole frame: the window as its user sees it.
    local dx dy
    read -r dx dy < <(frame_off_centre "$win" 0 0 "$sw" "$sh")
    if centred_within_tolerance "$dx" "$dy"; then
        step "$2: window centred (off by $((dx / 2)), $((dy / 2)) px)"
        return 0
    fi
    CENTRE_PROBLEM="expected the window centred on the ${sw}x${sh} screen within"
    CENTRE_PROBLEM+=" ${CENTRE_TOLERANCE} px; its client area is at +$x+$y, frame extents l r t b ="
    CENTRE_PROBLEM+=" $(frame_extents "$win"), so the frame's centre is off by $((dx / 2)), $((dy / 2)) px"
    # With a third argument the caller judges: CENTRE_PROBLEM says what is wrong.
    [ -n "${3:-}" ] && return 1
    fail "$2: $CENTRE_PROBLEM"
}

# wait_main_centred STEP [soft]: check_main_window once the window manager has placed the main
# window (it may map a window first and place it a moment later).
wait_main_centred() {
    _main_centred() { check_main_window "$main" "$1" soft >/dev/null 2>&1; }
    wait_until 2 _main_centred "$1" || check_main_window "$main" "$1" "${2:-}"
}

# Starts the X session; its temporary folder XSESSION_DIR is removed with it.
start_session() {
    xsession_start || fail "the X session (Xvfb, desktop $XSESSION_DESKTOP) did not start"
    start_watchdog
    step "X session up"
}

# start_watchdog: once the session has begun. A hang anywhere must still end in a report, before
# CTest's timeout kills the check silently. The watchdog is not waited for at exit: it may be the
# very process that sent the signal. Its sleep ends with it, so that it is not left behind.
start_watchdog() {
    trap 'fail "watchdog: the check did not finish within ${E2E_DEADLINE} s"' TERM
    (
        sleep "$E2E_DEADLINE" &
        sleeper=$!
        trap 'kill $sleeper 2>/dev/null; exit 0' TERM
        wait $sleeper && kill -TERM $$
    ) </dev/null >/dev/null 2>&1 &
    e2e_watchdog=$!
    # shellcheck disable=SC2064 # the watchdog's pid is meant to be fixed now
    trap "status=\$?; kill $e2e_watchdog 2>/dev/null; wait $e2e_watchdog 2>/dev/null; _xs_exit \$status" EXIT
}

# Ends the watchdog and the X session before the check's own end, for checks that look at what
# the session left behind.
end_session() {
    kill "$e2e_watchdog" 2>/dev/null
    wait "$e2e_watchdog" 2>/dev/null
    xsession_stop
}

# program_environment: the variables the program runs with, one NAME=VALUE a line, for env.
program_environment() {
    if [ -n "$E2E_LOCALE" ]; then
        printf '%s\n' "LANG=$E2E_LOCALE" "LC_ALL=$E2E_LOCALE"
        [ -z "$E2E_LOCPATH" ] || echo "LOCPATH=$E2E_LOCPATH"
    fi
    if [ "$E2E_FAKE_CLOCK" = 1 ]; then
        # libfaketime reads the offset from the file at every clock read (no cache), so a new
        # offset holds from the program's next read on; file times stay real.
        printf '%s\n' "LD_PRELOAD=$E2E_FAKE_CLOCK_WAITS:$FAKETIME_LIBRARY" \
            "FAKETIME_TIMESTAMP_FILE=$(_clock_file)" \
            FAKETIME_NO_CACHE=1 NO_FAKE_STAT=1
        # AddressSanitizer wants its run-time first among the libraries; libfaketime only wraps
        # clock and sleep calls.
        echo "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
    fi
}

# --- the program's clock (E2E_FAKE_CLOCK=1) --------------------------------------------------
# The program's clocks run at the real pace plus an offset that only the check moves, forward,
# when it has set up what a minute pass is to find: the minute never passes while the check is
# still typing, however slow the machine. The minute timer starts while the main window is
# built, and Qt keeps a 60-s timer to whole seconds, rounding its expiry to the nearest one (up
# to half a second either way), so on the program's clock pass K falls between
# launched_ms + K minutes - 1 s and main_mapped_ms + K minutes + 0.5 s.
# The clock can also stand still (freeze_program_clock): then no timer of the program fires
# until the check moves the clock on, so "within one 200-ms tick" is judged by letting exactly
# one tick happen (advance_program_clock), however long the machine takes to run it.

readonly MINUTE_MS=60000 TICK_MS=200
clock_offset_ms=0
clock_frozen_ms= # the program's time while its clock stands still

_clock_file() { echo "$XSESSION_DIR/program-clock"; }
# _write_clock TEXT: the program's clock from now on. The program's event loop sleeps until its
# next timer falls due by the clock it read as it went to sleep, so a clock moved on is seen only
# once something wakes it; a program waiting in the tray has no timer but the minute pass. A
# property set on its main window wakes it at once.
_write_clock() {
    echo "$1" >"$(_clock_file).new" && mv "$(_clock_file).new" "$(_clock_file)" || return
    [ -z "${main:-}" ] || timeout 5 xprop -id "$main" -f _E2E_CLOCK 8s -set _E2E_CLOCK "$1" \
        2>/dev/null || true
}

# set_clock_offset MS: the program's clocks read the real time plus MS from now on.
set_clock_offset() {
    clock_offset_ms=$1
    clock_frozen_ms=
    _write_clock "$(printf '+%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
}

# freeze_program_clock [MS]: the program's clocks stand still at MS (default: now) on the real
# clock's scale. libfaketime reads the time in the program's time zone, which is the check's.
freeze_program_clock() {
    clock_frozen_ms=${1:-$(program_now_ms)}
    _write_clock "$(date -d "@$((clock_frozen_ms / 1000))" '+%Y-%m-%d %H:%M:%S').$(
        printf '%03d' $((clock_frozen_ms % 1000)))"
}

# advance_program_clock MS: moves a stopped clock on by MS. A timer that is due once or more
# fires once, so a move of one tick or a little more runs the 200-ms tick exactly once.
advance_program_clock() { freeze_program_clock $((clock_frozen_ms + $1)); }

# run_clock: the stopped clock goes on at the real pace from where it stands.
run_clock() { set_clock_offset $((clock_frozen_ms - $(_xs_now_ms))); }

# program_now_ms: the program's time, on the real clock's scale.
program_now_ms() { echo "${clock_frozen_ms:-$(($(_xs_now_ms) + clock_offset_ms))}"; }

# before_minute_pass K: true while pass K cannot have come yet.
before_minute_pass() { [ "$(program_now_ms)" -lt $((launched_ms + $1 * MINUTE_MS - 1000)) ]; }

# bring_minute_pass K [frozen]: moves the program's clock just past the latest time pass K can
# fall, so that it comes at the program's next clock read, one 200-ms tick away at the most;
# with "frozen", the clock then stands still there. Sets pass_brought_ms to the real time of the
# move. Fails when pass K has come already or when the move would bring pass K + 1 as well.
# A timer that is due twice over fires once, so a pass the program has not yet run when the
# clock moves on to the next one would be lost: two moves are at least a second (five ticks)
# apart, and a pass left out is brought first.
pass_brought_ms=
minute_passes_brought=0
bring_minute_pass() {
    while [ $((minute_passes_brought + 1)) -lt "$1" ]; do
        bring_minute_pass $((minute_passes_brought + 1))
    done
    local target=$((main_mapped_ms + $1 * MINUTE_MS + 700)) now
    [ $((target + 1000)) -lt $((launched_ms + ($1 + 1) * MINUTE_MS)) ] ||
        fail "clock: the main window took a minute to map; the minute passes cannot be told apart"
    before_minute_pass "$1" ||
        fail "clock: minute pass $1 came before the check brought it"
    [ -z "$pass_brought_ms" ] || sleep_until $((pass_brought_ms + 1000))
    now=$(_xs_now_ms)
    if [ "${2:-}" = frozen ]; then
        freeze_program_clock "$target"
    else
        set_clock_offset $((target - now))
    fi
    pass_brought_ms=$now
    minute_passes_brought=$1
    step "clock moved on to minute pass $1${2:+, where it stands still}"
}

# sleep_until MS: sleeps until the real time MS.
sleep_until() {
    local left=$(($1 - $(_xs_now_ms)))
    [ "$left" -le 0 ] || sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
}

_pid_in() { local pid; read -r pid <"$1" && [ -n "$pid" ] && echo "$pid"; }

# Starts the program and waits for its main window and tray icon. Sets app_pid, main (the main
# window) and icon (the tray icon). An error report at start-up fails.
start_program() {
    app_log=$XSESSION_DIR/app.log
    if [ "$E2E_FAKE_CLOCK" = 1 ]; then
        [ -f "$FAKETIME_LIBRARY" ] || fail "missing $FAKETIME_LIBRARY (Debian package libfaketime)"
        [ -f "$E2E_FAKE_CLOCK_WAITS" ] ||
            fail "missing $E2E_FAKE_CLOCK_WAITS (the build's fake_clock_waits; set E2E_FAKE_CLOCK_WAITS)"
        set_clock_offset 0
    fi
    local environment=()
    mapfile -t environment < <(program_environment)
    # With app_trace set to a file, the program runs under strace, which records its sockets;
    # the program is then strace's child, and strace passes its exit code on.
    if [ -n "${app_trace:-}" ]; then
        # The traced shell writes its own pid, which the program keeps when the shell execs it.
        local pid_file=$XSESSION_DIR/app.pid
        # LeakSanitizer cannot run under ptrace; the untraced checks still look for leaks.
        launched_ms=$(_xs_now_ms)
        # shellcheck disable=SC2016 # $$ is the traced shell's
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            strace -f -qq -e trace=socket -o "$app_trace" \
            sh -c 'echo $$ >"$1" && shift && exec env "$@"' sh "$pid_file" \
            "${environment[@]}" "$app" >"$app_log" 2>&1 &
        launched_pid=$!
        xsession_track "$launched_pid"
        app_pid=$(wait_until "$XSESSION_TIMEOUT" _pid_in "$pid_file") ||
            fail "start-up: the program did not start under strace"
    else
        launched_ms=$(_xs_now_ms)
        env "${environment[@]}" "$app" >"$app_log" 2>&1 &
        launched_pid=$!
        app_pid=$launched_pid
    fi
    xsession_track "$app_pid"

    # 1. Start-up: the main window and the tray icon.
    # An error box shown before the main window (it is modal) must not cost the whole deadline.
    main_or_error_box() {
        local win
        if win=$(visible_window "$ERROR_BOX_TITLE" "$app_pid"); then echo "box $win"; return 0; fi
        process_running "$app_pid" || { echo "ended"; return 0; }
        win=$(visible_window "$MAIN_TITLE" "$app_pid") && echo "main $win"
    }
    read -r seen main < <(wait_until "$XSESSION_TIMEOUT" main_or_error_box)
    case ${seen:-} in
    main) ;;
    box) fail "start-up: an error report box titled \"30Quorlin\" is on screen (window $main;" \
        "is sound.mp3 beside $app?)" ;;
    ended)
        require_running "start-up"
        fail "start-up: the program ended before its main window showed" ;;
    *) fail "start-up: expected a window titled \"100Quorlin V9\"; none mapped within" \
        "${XSESSION_TIMEOUT} s" ;;
    esac
    main_mapped_ms=$(_xs_now_ms)
    step "main window $main mapped"
    check_main_window "$main" "start-up"
    if xsession_has_tray; then
        icon=$(wait_until "$XSESSION_TIMEOUT" tray_icon_of "$app_pid") ||
            fail "start-up: expected the program's icon docked in the tray panel; none within" \
                "${XSESSION_TIMEOUT} s"
        step "tray icon $icon docked"
    fi
    require_no_error_box "start-up"
}
