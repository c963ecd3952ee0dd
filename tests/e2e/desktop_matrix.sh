#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One cell of the desktop matrix: the real program on one desktop (XSESSION_DESKTOP: openbox,
# xfce, metacity, kwin, mutter) in one locale (E2E_LOCALE, from E2E_LOCPATH when set), driven as
# a user would, through every state that has hidden an alert from its user:
#   start      the main window maps centred, where it shows first (no move once on the screen);
#              the tray icon docks, or without a tray closing the main window asks the exit
#              question and "No" minimises it
#   alert with the main window minimised: the alert window maps, on top, centred on the work
#              area where it shows first
#   alert after the alert window was minimised: it is shown again
#   alert above another program's stay-on-top window, and back above it at the next tick when
#              that window is raised over it (at the tick after, where restacking does not help)
#   at every alert the main window is out of sight: no pixel of its frame on screen from the
#              moment the alert window maps, judged on the X server's own record of the maps and
#              moves (the main window focused and on screen before the alert included)
#   notice     "任务添加成功！" shows centred on the screen
#   frame buttons: the main window may be minimised and closed, not maximised; the alert window
#              only closed (the window manager's _NET_WM_ALLOWED_ACTIONS)
#   alert while the user types in another program (xterm): every key reaches the xterm, which
#              keeps the focus; the alert maps on top and asks for attention (urgency hint)
#   alert while the main window has the focus: the alert becomes the active window
#   "显示主窗口" (tray menu; without a tray, activating the minimised window as a taskbar does)
#              brings the main window back centred, and so does a taskbar after the last alert
#   exit       "退出" then Yes (without a tray: close, then Yes); exit code 0, nothing left running
#
# The program runs on a clock that the check moves on to each minute pass once the scenario's
# set-up is done (libfaketime; see bring_minute_pass in program.sh), so the minute never passes
# while the check is still typing or minimising, and a cell takes some 20 s instead of minutes.
# Each alert's latency is printed from the moment the clock reached its pass.
#
# Usage: desktop_matrix.sh PATH_TO_QUORLIN (E2E_ABOVE_WINDOW: the above_window helper)
# It prints one RESULT line per scenario and fails when any scenario failed.
set -uo pipefail

E2E_FAKE_CLOCK=1
E2E_NAME="desktop-${XSESSION_DESKTOP:-openbox}-${E2E_LOCALE:-C.UTF-8}"
E2E_DEADLINE=240
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

readonly ALERT_TITLE='^Timer Message!$'
readonly NOTICE_TITLE='^30Quorlin$'
# How long the window manager may take to carry out what the program asked, while the program's
# clock stands still: only a fault leaves the windows otherwise.
readonly SETTLE_S=5
[ -x "${E2E_ABOVE_WINDOW:-}" ] || { echo "E2E_ABOVE_WINDOW must name the above_window helper" >&2; exit 2; }

# --- results ---------------------------------------------------------------------------------

results=()
failed=0
# verdict SCENARIO pass|fail DETAIL...
verdict() {
    local scenario=$1 outcome=$2
    shift 2
    results+=("$(printf '%-8s %-12s %-34s %-4s %s' "$XSESSION_DESKTOP" "${E2E_LOCALE:-C.UTF-8}" \
        "$scenario" "$outcome" "$*")")
    if [ "$outcome" = fail ]; then
        failed=1
        echo "FAIL: $scenario: $*" >&2
    else
        step "$scenario: $*"
    fi
}
# Every scenario of a run, in order; one that an earlier failure kept from running is listed as
# "not run".
scenarios=(start "main window placed once" "main window frame buttons" "notice centred"
    "alert, main window minimised"
    "main out of sight (pass 2)" "alert window placed once" "alert window centred"
    "alert window frame buttons"
    "alert after alert minimised" "main out of sight (pass 3)" "alert above stay-on-top window"
    "main out of sight (pass 4)" "alert back above raised window" "alert, typing in xterm"
    "show main window" "alert, main window focused" "main out of sight (pass 6)"
    "alert took the focus" "taskbar brings main back" exit)
xsession_has_tray || scenarios=(start fallback "${scenarios[@]:1}")
# scenarios_after NAME NEW...: lists the scenarios NEW right after NAME.
scenarios_after() {
    local at=$1 i
    shift
    for i in "${!scenarios[@]}"; do
        [ "${scenarios[i]}" = "$at" ] || continue
        scenarios=("${scenarios[@]:0:i+1}" "$@" "${scenarios[@]:i+1}")
        return
    done
}
scenarios_after "notice centred" "all notices centred"
scenarios_after "main out of sight (pass 3)" "alert kept its place (pass 3)"
scenarios_after "main out of sight (pass 4)" "alert window (pass 4) placed once" \
    "alert kept its place (pass 4)"
scenarios_after "alert back above raised window" "user moved the alert"
scenarios_after "alert, typing in xterm" "alert window (pass 5) placed once" \
    "alert kept its place (pass 5)"
scenarios_after "main out of sight (pass 6)" "alert window (pass 6) placed once" \
    "alert kept its place (pass 6)"
print_results() {
    local line scenario found
    echo "RESULT desktop  locale       scenario                           result detail"
    for scenario in "${scenarios[@]}"; do
        found=
        for line in "${results[@]}"; do
            [[ $line == *" $scenario "* ]] && { echo "RESULT $line"; found=1; }
        done
        [ -n "$found" ] || printf 'RESULT %-8s %-12s %-34s %s\n' "$XSESSION_DESKTOP" \
            "${E2E_LOCALE:-C.UTF-8}" "$scenario" "not run (an earlier step failed)"
    done
}
# A hard failure (fail in program.sh) still prints what was found so far.
e2e_on_fail() { print_results; }

# --- windows ---------------------------------------------------------------------------------

# stacking: the managed windows, bottom first, in decimal.
stacking() {
    local win
    for win in $(timeout 5 xprop -root _NET_CLIENT_LIST_STACKING | cut -d'#' -f2 | tr -d ','); do
        echo $((win))
    done
}

# windows_above WIN: the managed windows stacked above WIN, docks and the desktop's panels
# excepted; fails when WIN is not in the stacking order.
windows_above() {
    local order win seen=
    order=$(stacking)
    grep -qx "$(($1))" <<<"$order" || return 1
    for win in $order; do
        if [ -n "$seen" ]; then
            timeout 5 xprop -id "$win" _NET_WM_WINDOW_TYPE 2>/dev/null |
                grep -q _NET_WM_WINDOW_TYPE_DOCK || echo "$win"
        fi
        [ "$win" -eq "$(($1))" ] && seen=1
    done
    return 0
}

# mutter, a compositing manager, keeps a minimised window's frame mapped and only stops drawing
# it once its minimise effect has run: there the window's ICCCM state tells whether it is shown.
# A minimised window was seen drawn for up to 392 ms after its state turned Iconic (mutter 43 on
# a busy machine); the program's own wait lasts longer still.
readonly MINIMISED_STAYS_MAPPED=mutter MINIMISE_EFFECT_MS=500
minimised_stays_mapped() { [ "$XSESSION_DESKTOP" = "$MINIMISED_STAYS_MAPPED" ]; }
# shown WIN: WIN is mapped, and not minimised where a minimised window stays mapped.
shown() { window_viewable "$1" && ! { minimised_stays_mapped && window_minimised "$1"; }; }
out_of_view() { ! shown "$1"; }

# on_top WIN: true when WIN is viewable and no managed window (but a dock) is above it.
on_top() {
    local above
    window_viewable "$1" && above=$(windows_above "$1") && [ -z "$above" ]
}

describe_above() {
    local win names='' above
    above=$(windows_above "$1") || {
        echo " nothing, but the window manager does not list it (_NET_CLIENT_LIST_STACKING):" \
            "it is not managed"
        return
    }
    for win in $above; do
        names+=" $win \"$(xdo getwindowname "$win" 2>/dev/null)\""
    done
    echo "${names:- none}"
}

# --- time ------------------------------------------------------------------------------------

# latency MS: the real time from the clock's move to the last pass until MS.
latency() { echo "$(($1 - pass_brought_ms)) ms"; }

# on_top_within_ticks WIN N: true when WIN is on top while the program's clock stands still, or
# once at most N 200-ms ticks of the program have run, one by one; the clock stands still
# afterwards. Sets ticks_run.
on_top_within_ticks() {
    ticks_run=0
    until wait_until "$SETTLE_S" on_top "$1"; do
        [ "$ticks_run" -lt "$2" ] || return 1
        advance_program_clock $((TICK_MS + 50))
        ticks_run=$((ticks_run + 1))
    done
}
ticks_text() { [ "$ticks_run" -eq 0 ] || echo " after $ticks_run tick$([ "$ticks_run" -eq 1 ] || echo s)"; }

# ready_before PASS WHAT [SCENARIO]: the set-up of a scenario is done before the check brings its
# pass; only a set-up that took most of a minute could miss it. With SCENARIO, that scenario
# fails and the run goes on; without, the run ends.
ready_before() {
    before_minute_pass "$1" && return 0
    local late="set-up: $2 took so long that minute pass $1 may have come on its own;"
    late+=" the check cannot tell what it saw"
    if [ -n "${3:-}" ]; then
        verdict "$3" fail "$late"
        return 1
    fi
    fail "$late"
}

# --- the user's steps ------------------------------------------------------------------------

# enter_task MINUTES TEXT: types a task of 0 h MINUTES min and closes the notice with Return.
# The fields keep their texts and the focus stays in the task field: the next task starts with
# Shift+Tab back to the hours field (past the button and the minutes field), which selects its
# text so that typing replaces it.
tasks_entered=0
enter_task() {
    activate_window "$main" || fail "entry: the main window could not be focused"
    [ "$tasks_entered" -eq 0 ] || xdo key shift+Tab shift+Tab shift+Tab
    tasks_entered=$((tasks_entered + 1))
    xdo type --delay 60 "0"
    xdo key Return
    xdo type --delay 60 "$1"
    xdo key Return
    xdo type --delay 60 "$2"
    xdo key Return
    local notice
    notice=$(wait_for_window "$NOTICE_TITLE" "$app_pid") ||
        fail "entry: expected the notice \"任务添加成功！\" after the task of $1 min"
    [ "$tasks_entered" -gt 1 ] || notice_centred "$notice"
    note_notice_place "$notice"
    activate_window "$notice"
    xdo key Return
    wait_window_gone "$NOTICE_TITLE" "$app_pid" >/dev/null ||
        fail "entry: Return did not close the notice"
}

# notice_centred WIN: the notice's frame is centred on the screen once the window manager has
# placed it.
notice_centred() {
    local dx dy sw sh placed
    read -r sw sh < <(screen_size)
    _notice_centred() {
        local dx dy
        read -r dx dy < <(frame_off_centre "$1" 0 0 "$sw" "$sh") &&
            centred_within_tolerance "$dx" "$dy"
    }
    wait_until 2 _notice_centred "$1" && placed=1
    read -r dx dy < <(frame_off_centre "$1" 0 0 "$sw" "$sh")
    if [ -n "${placed:-}" ]; then
        verdict "notice centred" pass "on the ${sw}x${sh} screen, off by $((dx / 2)), $((dy / 2)) px"
    else
        verdict "notice centred" fail "its frame's centre is $((dx / 2)), $((dy / 2)) px off the" \
            "${sw}x${sh} screen's (frame $(frame_rect "$1"))"
    fi
}

# close_main_and_answer_no: without a tray, closing the main window asks whether to quit; No
# keeps the program and minimises the window.
close_main_and_answer_no() {
    activate_window "$main" || fail "fallback: the main window could not be focused"
    xdo key alt+F4
    local box
    if ! box=$(wait_for_window "$QUESTION_TITLE" "$app_pid" 5); then
        verdict fallback fail "closing the main window without a tray asked no question"
        return 1
    fi
    activate_window "$box"
    xdo key Return # No is the default button
    wait_window_gone "$QUESTION_TITLE" "$app_pid" >/dev/null ||
        fail "fallback: Return did not answer the question box"
    require_running "fallback: after answering No"
    if wait_until 5 out_of_view "$main"; then
        verdict fallback pass "close asked \"退出确认\"; No minimised the main window"
    else
        verdict fallback fail "after No the main window is still on screen at" \
            "$(frame_rect "$main") (expected it minimised)"
    fi
}

# minimise WIN: asks the window manager to minimise WIN, as its title-bar button does, and waits
# until the minimise is over on the screen.
minimise() {
    local frame
    frame=$(toplevel_of "$1") || frame=$(($1))
    xdo windowminimize "$1" >/dev/null 2>&1
    wait_until 5 minimise_done "$1" "$frame" >/dev/null
}

# minimise_done WIN FRAME: WIN is out of view and its frame FRAME is unmapped, where the window
# manager unmaps minimised windows. openbox animates an iconify for a few hundred milliseconds
# with the frame mapped (the client already unmapped); a restore within that time never unmaps
# the frame, so a check that starts then sees no map of the window coming back.
minimise_done() {
    out_of_view "$1" && { minimised_stays_mapped || window_gone "$2"; }
}

# watch_wm_state WIN FILE: records each change of WIN's ICCCM state ("Normal", "Iconic") with
# the real time in ms, one "MS STATE" a line, until the window goes; a window that is minimised
# and restored within one poll is seen too. Sets watcher to the watcher's pid: timeout's, so
# that ending it ends xprop, and the reader with it.
watch_wm_state() {
    timeout 60 xprop -spy -id "$1" WM_STATE 2>/dev/null > >(
        while read -r line; do
            [[ $line == "window state: "* ]] && echo "$(_xs_now_ms) ${line#window state: }"
        done >"$2"
    ) &
    watcher=$!
}

# state_since FILE STATE MS: prints the time of the first STATE recorded at or after MS.
state_since() { awk -v s="$2" -v t="$3" '$2 == s && $1 >= t { print $1; exit }' "$1"; }

# --- what the screen showed, in the X server's order ----------------------------------------
# A poll of the main window's place can miss a strip that shows for a few milliseconds, or look
# a moment too late; the X server's own record of the maps, unmaps and moves of the windows on
# the root window (the window managers' frames) does not.

readonly SCREEN_PROBE=QUORLIN_CHECK_PROBE

# _record_screen: reads xev's report of the root window; prints "MS EVENT WINDOW [X Y W H]" for
# each creation, map, unmap and move of a window on the root window (decimal id, with the check's time of
# reading), and "MS ready" for the probe property.
_record_screen() {
    local kind= line
    while IFS= read -r line; do
        case $line in
        CreateNotify* | MapNotify* | UnmapNotify* | ConfigureNotify* | PropertyNotify*)
            kind=${line%% *}
            continue
            ;;
        esac
        if [ "$kind" = PropertyNotify ]; then
            [[ $line != *"($SCREEN_PROBE)"* ]] || echo "$(_xs_now_ms) ready"
        elif [ -n "$kind" ] && [[ $line =~ window\ (0x[0-9a-f]+)(,\ \((-?[0-9]+),(-?[0-9]+)\),\ width\ ([0-9]+),\ height\ ([0-9]+))? ]]; then
            echo "$(_xs_now_ms) $kind $((BASH_REMATCH[1])) ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}" \
                "${BASH_REMATCH[5]} ${BASH_REMATCH[6]}"
        fi
        kind=
    done
}

# toplevel_of WIN: the window on the root window that holds WIN (its frame), in decimal.
toplevel_of() {
    local win=$(($1)) root parent
    while read -r root parent < <(timeout 5 xwininfo -children -id "$win" 2>/dev/null | awk '
        /Root window id:/ { r = $4 } /Parent window id:/ { p = $4 } END { print r, p }') &&
        [ -n "$parent" ]; do
        [ $((parent)) -ne $((root)) ] || { echo "$win"; return 0; }
        win=$((parent))
    done
    return 1
}

# watch_screen NAME: records the screen from now on into $XSESSION_DIR/screen-NAME, once the
# recording is seen to run (a probe property set on the root window reached it), with the main
# window's state at that moment ("viewable X Y W H" of its frame) in screen_start. Sets
# screen_log and screen_watcher.
watch_screen() {
    stop_watching_screen
    screen_log=$XSESSION_DIR/screen-$1
    : >"$screen_log"
    ! minimised_stays_mapped || [ -z "${main:-}" ] || watch_main_state
    timeout 120 stdbuf -oL xev -root -event substructure -event property 2>/dev/null \
        > >(_record_screen >"$screen_log") &
    screen_watcher=$!
    local probe=0
    _probe_seen() {
        probe=$((probe + 1))
        timeout 5 xprop -root -f "$SCREEN_PROBE" 32c -set "$SCREEN_PROBE" "$probe"
        grep -q ' ready$' "$screen_log"
    }
    wait_until 5 _probe_seen || fail "set-up: the record of the screen (xev) did not start"
    screen_start=0
    [ -z "${main:-}" ] || screen_start="$(window_viewable "$main" && echo 1 || echo 0) $(frame_rect "$main")"
    alert_shown_at_start=0
    [ -z "${alert:-}" ] || ! window_viewable "$alert" || alert_shown_at_start=1
}

stop_watching_screen() {
    local pid
    for pid in ${screen_watcher:-} ${state_watcher:-}; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    screen_watcher=''
    state_watcher=''
}

# watch_main_state: where a minimised window stays mapped, adds the main window's ICCCM state to
# the record, in $screen_log.states: "MS iconic N" when it turns Iconic, "MS undrawn N" once the
# minimise effect has run, "MS normal N" when it comes back (N counts the changes, so that an
# effect that a restore cut short is not taken as run). The first report is the state at the
# start: a window minimised then may have been so for a moment only, so the record of the
# screen starts once its effect has run. Sets state_watcher.
watch_main_state() {
    timeout 120 xprop -spy -id "$main" WM_STATE 2>/dev/null > >(
        local line now change=0
        while read -r line; do
            [[ $line == "window state: "* ]] || continue
            now=$(_xs_now_ms)
            change=$((change + 1))
            case ${line#window state: } in
            Iconic) printf '%s iconic %s\n%s undrawn %s\n' "$now" "$change" \
                "$((now + MINIMISE_EFFECT_MS))" "$change" ;;
            *) echo "$now normal $change" ;;
            esac
        done >"$screen_log.states"
    ) &
    state_watcher=$!
    local first
    first=$(wait_until 5 _first_report "$screen_log.states") ||
        fail "set-up: the record of the main window's state (xprop) did not start"
    [[ $first != *undrawn* ]] || wait_until 5 _past "$(awk '$2 == "undrawn" { print $1 }' <<<"$first")"
}
_first_report() { [ -s "$1" ] && head -n 2 "$1"; }
_past() { [ "$(_xs_now_ms)" -gt "$1" ]; }

# screen_record: the record since watch_screen, the main window's states merged in by time.
screen_record() {
    local states=()
    [ ! -e "$screen_log.states" ] || states=("$screen_log.states")
    sort -s -n -k1,1 "$screen_log" "${states[@]}"
}

# main_out_of_sight PASS: judges the record of the screen since watch_screen: from the moment
# the alert window mapped (or from the start, when it was shown then), no pixel of the main
# window's frame on screen. Ends the record.
main_out_of_sight() {
    local scenario="main out of sight (pass $1)" main_frame alert_frame sw sh report
    # The record runs on until the checks of the alert are done: a strip that comes late counts.
    stop_watching_screen
    main_frame=$(toplevel_of "$main") || main_frame=$((main))
    alert_frame=$(toplevel_of "$alert") || alert_frame=$((alert))
    read -r sw sh < <(screen_size)
    report=$(awk -v main="$main_frame" -v alert="$alert_frame" -v sw="$sw" -v sh="$sh" \
        -v start="$screen_start" -v from_start="$alert_shown_at_start" '
        function rows() {
            if (!mapped || undrawn) return 0
            c = (x + w < sw ? x + w : sw) - (x > 0 ? x : 0)
            r = (y + h < sh ? y + h : sh) - (y > 0 ? y : 0)
            return (c > 0 && r > 0) ? r "x" c : 0
        }
        function look(t) {
            seen = rows()
            if (after && seen && since == "") { since = t; what = seen " px at " x " " y " " w " " h }
            if (since != "" && !seen) { shown += t - since; times++; since = "" }
        }
        BEGIN { split(start, s, " "); mapped = s[1]; x = s[2]; y = s[3]; w = s[4]; h = s[5] }
        $2 == "ready" { if (!ready) { ready = 1; after = from_start; look($1) } next }
        $2 == "iconic" || $2 == "normal" {
            change = $3; changed_ms = $1; undrawn = 0
            if (ready) look($1)
            next
        }
        $2 == "undrawn" { if ($3 == change) { undrawn = 1; if (ready) look($1) } next }
        !ready { next }
        $3 == alert && $2 == "MapNotify" && !after { after = 1; mapped_ms = $1; look($1); next }
        $3 != main { next }
        $2 == "MapNotify" { mapped = 1 }
        $2 == "UnmapNotify" { mapped = 0 }
        $2 == "ConfigureNotify" { x = $4; y = $5; w = $6; h = $7 }
        { look($1) }
        END {
            if (!after) { print "unjudged the alert window did not map"; exit }
            if (since != "") { print "stays", what; exit }
            if (times) { print "showed", times, shown, what; exit }
            if (undrawn && mapped_ms) {
                print "fine minimised", mapped_ms - changed_ms, "ms before the alert window mapped,", \
                    "mapped but no longer drawn"
                exit
            }
            if (undrawn) { print "fine minimised, mapped but no longer drawn"; exit }
            print "fine", mapped ? "frame at " x " " y " " w " " h ", off screen" : "not mapped (minimised or hidden)"
        }' < <(screen_record))
    case $report in
    fine*) verdict "$scenario" pass "${report#fine }" ;;
    stays*) verdict "$scenario" fail "${report#stays } (rows x columns, then frame x y w h)" \
        "of the main window on screen after the alert window mapped, and still there" ;;
    showed*)
        read -r _ times shown what <<<"$report"
        verdict "$scenario" fail "the main window showed after the alert window mapped, $times" \
            "time(s), $shown ms in all: $what (rows x columns, then frame x y w h)" ;;
    *) verdict "$scenario" fail "${report#unjudged }" ;;
    esac
}

# placed_once WIN WHAT: judges the record of the screen since it began (before WIN mapped): WIN's
# frame shows where it stays, with no move once it is on the screen; WHAT names WIN in the
# verdict. Ends the record.
placed_once() {
    local frame report
    stop_watching_screen
    frame=$(toplevel_of "$1") || frame=$(($1))
    # kwin_x11 maps a frame of one pixel first and gives it its size and place after: the frame
    # shows once it is mapped with a size of its own. mutter maps it with the client area's size
    # (at the client area's place, or at the frame's when the window asked for it by north-west
    # gravity), then grows it once around that and the client area, which stays where it is.
    local grows_around_client=
    [ "$XSESSION_DESKTOP" != mutter ] || grows_around_client=$(window_geometry "$1")
    report=$(awk -v win="$frame" -v client="$grows_around_client" -v what="$2" '
        function around_client() {
            split(client, c, " ")
            return client != "" && !grown && sw " " sh == c[3] " " c[4] &&
                $4 <= sx && $5 <= sy && $4 + $6 >= sx + sw && $5 + $7 >= sy + sh &&
                $4 <= c[1] && $5 <= c[2] && $4 + $6 >= c[1] + c[3] && $5 + $7 >= c[2] + c[4]
        }
        $2 == "ready" { ready = 1; next }
        !ready || $3 != win { next }
        $2 == "MapNotify" { mapped = 1 }
        shown && $2 == "ConfigureNotify" && ($4 != x || $5 != y) {
            if (around_client()) grown = 1; else { moves++; last = $1 }
        }
        $2 == "CreateNotify" || $2 == "ConfigureNotify" { x = $4; y = $5; w = $6; h = $7 }
        !shown && mapped && w > 1 && h > 1 { shown = $1; sx = x; sy = y; sw = w; sh = h }
        END {
            if (!shown) { print "unjudged the record shows no map of the " what; exit }
            if (moves) { print "moved", moves, x - sx, y - sy, last - shown; exit }
            print "fine", sx, sy (grown ? ", grown around the client area to " x " " y : "")
        }' "$screen_log")
    case $report in
    fine*) verdict "$2 placed once" pass "shown at its place at once (frame at" \
        "${report#fine }), not moved since" ;;
    moved*)
        read -r _ moves dx dy ms <<<"$report"
        echo "the record of the $2's frame ($frame), from the start:" >&2
        awk -v win="$frame" '$3 == win' "$screen_log" >&2
        verdict "$2 placed once" fail "moved $moves time(s) after it showed, by $dx, $dy px" \
            "in all, the last $ms ms after it mapped: the frame was not known when it was" \
            "placed" ;;
    *) verdict "$2 placed once" fail "${report#unjudged }" ;;
    esac
}

# alert_centred: the alert window's frame is centred on the work area.
alert_centred() {
    local area dx dy
    area=$(work_area)
    [ -n "$area" ] || area="0 0 $(screen_size)"
    # shellcheck disable=SC2086 # the area is four numbers
    read -r dx dy < <(frame_off_centre "$alert" $area)
    if centred_within_tolerance "$dx" "$dy"; then
        verdict "alert window centred" pass "on the work area ($area), off by $((dx / 2))," \
            "$((dy / 2)) px"
    else
        verdict "alert window centred" fail "its frame's centre is $((dx / 2)), $((dy / 2)) px" \
            "off the work area's ($area; frame $(frame_rect "$alert"))"
    fi
}

# --- frame buttons -----------------------------------------------------------------------------

# What a window manager offers against the window's hints, where only a change of what the
# window is would take it away: openbox and kwin_x11 allow maximising every resizable window of
# the normal type and minimising every normal or dialog window. Listed, not failed.
declare -A ADDED_BY_WM=([openbox]="main:maximise alert:minimise" [kwin]="main:maximise alert:minimise")

allows_minimise() {
    timeout 5 xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q _NET_WM_ACTION_MINIMIZE
}

# frame_buttons SCENARIO WIN WHICH WANTED UNWANTED: judges the actions the window manager allows
# on WIN (_NET_WM_ALLOWED_ACTIONS, which its frame's buttons follow). WHICH is main or alert;
# WANTED and UNWANTED are lists of close, minimise, maximise.
frame_buttons() {
    local actions action missing='' extra='' added='' name
    actions=$(timeout 5 xprop -id "$2" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
    [[ $actions == *_NET_WM_ACTION_* ]] || {
        verdict "$1" fail "the window manager lists no allowed actions on the window: $actions"
        return
    }
    allows() {
        case $1 in
        close) [[ $actions == *_NET_WM_ACTION_CLOSE* ]] ;;
        minimise) [[ $actions == *_NET_WM_ACTION_MINIMIZE* ]] ;;
        maximise) [[ $actions == *_NET_WM_ACTION_MAXIMIZE_* ]] ;;
        esac
    }
    for name in $4; do allows "$name" || missing+=" $name"; done
    for name in $5; do
        allows "$name" || continue
        if [[ " ${ADDED_BY_WM[$XSESSION_DESKTOP]:-} " == *" $3:$name "* ]]; then
            added+=" $name"
        else
            extra+=" $name"
        fi
    done
    if [ -n "$missing$extra" ]; then
        verdict "$1" fail "missing:${missing:- none}; not wanted, but offered:${extra:- none}"
    else
        verdict "$1" pass "$4 offered;${added:+ added by the window manager against the hints:$added;}" \
            "nothing else of: $5"
    fi
}

# await_alert PASS SCENARIO: brings minute pass PASS, waits for its alert and judges SCENARIO by
# it: the alert window mapped, and on top at once or after one tick. The program's clock stands
# still at the pass afterwards. Sets alert and alert_mapped_ms.
await_alert() {
    local win
    watch_screen "pass$1"
    bring_minute_pass "$1" frozen
    alert_mapped_ms=
    # No later pass can come while the clock stands still: any alert now is this pass's.
    win=$(wait_until 10 visible_window "$ALERT_TITLE" "$app_pid") || {
        local shot="${E2E_ARTIFACT_DIR:-$PWD}/${E2E_NAME}-pass$1.png"
        screenshot "$shot"
        verdict "$2" fail "no alert window mapped within 10 s of minute pass $1 (screen: $shot;" \
            "windows of the program:$(describe_windows "$app_pid" | tr -s ' \n' ' '))"
        return 1
    }
    alert_mapped_ms=$(_xs_now_ms)
    alert=$win
    if ! on_top_within_ticks "$alert" 1; then
        verdict "$2" fail "mapped $(latency "$alert_mapped_ms") after the pass, but not on" \
            "top one tick later: above it are$(describe_above "$alert")"
        return 1
    fi
    verdict "$2" pass "mapped $(latency "$alert_mapped_ms") after the pass, on top$(ticks_text)"
}

# active_window: the window the window manager says has the focus, in decimal.
active_window() {
    local id
    id=$(timeout 5 xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# *\(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && echo $((id))
}
is_active() { [ "$(active_window)" = "$(($1))" ]; }

# asks_attention WIN: the urgency hint is set on WIN.
asks_attention() { timeout 5 xprop -id "$1" WM_HINTS | grep -q 'urgency hint bit is set'; }

# close_alert: closes a shown alert window as its user does, so that the next pass maps it. The
# window is looked for by title: an alert that came while a failed step's clock ran is closed too.
close_alert() {
    alert=$(visible_window "$ALERT_TITLE" "$app_pid") || return 0
    activate_window "$alert"
    xdo key alt+F4
    wait_until 5 window_gone "$alert" >/dev/null || fail "set-up: alt+F4 did not close the alert window"
}

# --- where the alert window and the notices show ---------------------------------------------
# The alert window is centred on the work area at its first showing and shows where it was at
# every later one, also after its user moved it; every notice is centred on the screen. Window
# managers bring a window back by the gravity it is mapped with, so a fault here drifts by a
# title bar, or half of one, at each showing.

readonly PLACE_TOLERANCE=2 # pixels
alert_place= # "X Y": where the alert window's frame is to show next

# within_tolerance DX DY: both offsets, in pixels, are within PLACE_TOLERANCE.
within_tolerance() { [ "${1#-}" -le "$PLACE_TOLERANCE" ] && [ "${2#-}" -le "$PLACE_TOLERANCE" ]; }

# keep_alert_place: where the alert window's frame is now is where it is to show next.
keep_alert_place() {
    local x y
    read -r x y _ < <(frame_rect "$alert") && alert_place="$x $y"
}

# alert_off_place: how far the alert window's frame is from alert_place, as "DX DY".
alert_off_place() {
    local x y px py
    read -r x y _ < <(frame_rect "$alert") || return 1
    read -r px py <<<"$alert_place"
    echo $((x - px)) $((y - py))
}
_alert_at_place() {
    local dx dy
    read -r dx dy < <(alert_off_place) && within_tolerance "$dx" "$dy"
}

# alert_kept_place PASS: the alert window of pass PASS shows where it was before.
alert_kept_place() {
    local scenario="alert kept its place (pass $1)" dx dy
    if [ -z "$alert_place" ]; then
        verdict "$scenario" fail "no earlier place of the alert window to compare with"
        return
    fi
    wait_until "$SETTLE_S" _alert_at_place >/dev/null
    read -r dx dy < <(alert_off_place)
    if within_tolerance "$dx" "$dy"; then
        verdict "$scenario" pass "frame at $(frame_rect "$alert"), off by $dx, $dy px"
    else
        verdict "$scenario" fail "frame at $(frame_rect "$alert"), $dx, $dy px off where it" \
            "was ($alert_place)"
    fi
}

# user_moves_alert DX DY: drags the alert window by its title bar with the mouse, as its user
# does; the place where the window manager then has it is where it is to show next.
user_moves_alert() {
    local x y w h top sw sh from_x from_y step
    read -r x y w h < <(frame_rect "$alert")
    read -r _ _ top _ < <(frame_extents "$alert")
    alert_place="$((x + $1)) $((y + $2))"
    from_x=$((x + w / 3)) from_y=$((y + top / 2))
    xdo mousemove --sync "$from_x" "$from_y"
    xdo mousedown 1
    for step in 1 2 3 4; do
        xdo mousemove --sync $((from_x + $1 * step / 4)) $((from_y + $2 * step / 4))
    done
    xdo mouseup 1
    read -r sw sh < <(screen_size)
    xdo mousemove --sync 0 $((sh - 1))
    if wait_until "$SETTLE_S" _alert_at_place >/dev/null; then
        verdict "user moved the alert" pass "dragged by its title bar by $1, $2 px to" \
            "$(frame_rect "$alert")"
    else
        verdict "user moved the alert" fail "dragged by its title bar by $1, $2 px from $x $y," \
            "the frame is at $(frame_rect "$alert")"
    fi
    keep_alert_place
}

# note_notice_place WIN: how far the notice WIN's frame, once placed, is from the screen's
# centre, added to notice_offsets as "DX,DY" (whole pixels, rounded towards zero).
notice_offsets=()
note_notice_place() {
    local sw sh dx dy
    read -r sw sh < <(screen_size)
    _notice_close() {
        local dx dy
        read -r dx dy < <(frame_off_centre "$1" 0 0 "$sw" "$sh") &&
            within_tolerance $((dx / 2)) $((dy / 2))
    }
    wait_until 2 _notice_close "$1" >/dev/null
    read -r dx dy < <(frame_off_centre "$1" 0 0 "$sw" "$sh")
    notice_offsets+=("$((dx / 2)),$((dy / 2))")
}

# every_notice_centred: judges notice_offsets.
every_notice_centred() {
    local offset far=
    for offset in "${notice_offsets[@]}"; do
        within_tolerance "${offset%,*}" "${offset#*,}" || far+=" $offset"
    done
    if [ -z "$far" ]; then
        verdict "all notices centred" pass "${#notice_offsets[@]} notices, off by" \
            "${notice_offsets[*]} px"
    else
        verdict "all notices centred" fail "off the screen's centre by more than" \
            "$PLACE_TOLERANCE px:$far (all: ${notice_offsets[*]})"
    fi
}

# --- the run ---------------------------------------------------------------------------------

start_session
watch_screen start
start_program
# The program's clock stands still while the tasks are typed: however slow the machine, no minute
# passes before the check brings it.
freeze_program_clock
if xsession_has_tray; then
    verdict start pass "main window centred; tray icon $icon docked"
else
    verdict start pass "main window centred; no tray on this desktop"
fi

placed_once "$main" "main window"
frame_buttons "main window frame buttons" "$main" main "close minimise" maximise

# Five tasks, entered before the first pass, fall due at passes 2 to 6.
enter_task 3 "开会"
enter_task 4 "写报告"
enter_task 5 "打电话"
enter_task 6 "交材料"
enter_task 7 "买票"
ready_before 1 "entering the five tasks"
step "five tasks entered"
every_notice_centred
bring_minute_pass 1

# 1. An alert with the main window minimised.
if xsession_has_tray; then
    minimise "$main" || fail "set-up: the window manager did not minimise the main window"
else
    close_main_and_answer_no || minimise "$main" ||
        fail "set-up: the window manager did not minimise the main window"
fi
ready_before 2 "minimising the main window"
await_alert 2 "alert, main window minimised"
if [ -n "$alert_mapped_ms" ]; then
    main_out_of_sight 2
    placed_once "$alert" "alert window"
    alert_centred
    keep_alert_place
    frame_buttons "alert window frame buttons" "$alert" alert close "minimise maximise"
fi
# Where the alert window shows: the stay-on-top window of step 3 covers it.
alert_rect=
[ -z "${alert_mapped_ms:-}" ] || alert_rect=$(frame_rect "$alert")

# 2. An alert after the alert window was minimised (openbox gives it a minimise button). The
# program's clock stands still until the pass, so that no tick brings the window back while the
# window manager is still minimising it; the window's state changes are recorded all the same.
if [ -n "${alert_mapped_ms:-}" ] && window_viewable "$alert"; then
    states=$XSESSION_DIR/alert-states
    watch_wm_state "$alert" "$states"
    wait_until 5 grep -q Normal "$states" # the first report is the state at the start
    minimised_ms=$(_xs_now_ms)
    minimise "$alert" || true # a window manager that refuses is judged below
fi
if [ -n "${minimised_ms:-}" ] &&
    ready_before 3 "minimising the alert window" "alert after alert minimised"; then
    watch_screen pass3
    bring_minute_pass 3 frozen
    on_top_within_ticks "$alert" 1
    normal_since() { local t; t=$(state_since "$states" Normal "$1") && [ -n "$t" ] && echo "$t"; }
    iconic_ms=$(state_since "$states" Iconic "$minimised_ms")
    back_ms=
    [ -z "$iconic_ms" ] || back_ms=$(wait_until "$SETTLE_S" normal_since "$iconic_ms")
    if [ -z "$iconic_ms" ] && [ "$XSESSION_DESKTOP" = mutter ] && ! allows_minimise "$alert" &&
        on_top "$alert"; then
        verdict "alert after alert minimised" pass "mutter minimises no window whose hints leave" \
            "minimising out, as the alert window's do: it stayed shown, on top after pass 3"
    elif [ -z "$iconic_ms" ]; then
        verdict "alert after alert minimised" fail "the window manager did not minimise the" \
            "alert window (no Iconic state recorded)"
    elif [ -z "$back_ms" ] || ! window_viewable "$alert"; then
        verdict "alert after alert minimised" fail "minimised, the alert window did not come" \
            "back, neither at a tick nor at the alert of pass 3"
    elif ! on_top "$alert"; then
        verdict "alert after alert minimised" fail "back, but not on top one tick after pass 3:" \
            "above it are$(describe_above "$alert")"
    elif [ "$back_ms" -lt "$pass_brought_ms" ]; then
        verdict "alert after alert minimised" pass "the tick brought it back" \
            "$((back_ms - iconic_ms)) ms after the minimise; on top after pass 3"
    else
        verdict "alert after alert minimised" pass "shown again and on top" \
            "$(latency "$back_ms") after pass 3"
    fi
    main_out_of_sight 3
    alert_kept_place 3
fi
[ -z "${watcher:-}" ] || kill "$watcher" 2>/dev/null

# 3. An alert above another program's stay-on-top window that covers its place.
if [ -n "${alert_rect:-}" ]; then
    read -r ax ay aw ah <<<"$alert_rect"
    if window_viewable "$alert"; then
        activate_window "$alert"
        xdo key alt+F4
        wait_until 5 window_gone "$alert" >/dev/null ||
            fail "set-up: alt+F4 did not close the alert window"
    fi
    "$E2E_ABOVE_WINDOW" $((ax - 20)) $((ay - 20)) $((aw + 40)) $((ah + 40)) \
        >"$XSESSION_DIR/above.log" 2>&1 &
    cover_pid=$!
    xsession_track "$cover_pid"
    cover=$(wait_for_window '^above window$' "$cover_pid") ||
        fail "set-up: the stay-on-top window did not map"
    wait_until 5 sh -c "xprop -id $cover _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
        fail "set-up: the window manager did not put the cover window in the above layer"
    if ready_before 4 "covering the alert's place with a stay-on-top window" \
        "alert above stay-on-top window" && await_alert 4 "alert above stay-on-top window"; then
        main_out_of_sight 4
        placed_once "$alert" "alert window (pass 4)"
        alert_kept_place 4
        # Another program raises its stay-on-top window over the shown alert while the program's
        # clock stands still. The next tick restacks the alert; where the window manager keeps
        # the focused window above it (xfwm4), the tick after activates it.
        timeout 5 xdotool windowactivate "$cover" >/dev/null 2>&1
        covered() { ! on_top "$alert"; }
        if ! wait_until "$SETTLE_S" covered; then
            verdict "alert back above raised window" pass "the stay-on-top window, raised, stayed" \
                "below the alert"
        elif on_top_within_ticks "$alert" 2; then
            verdict "alert back above raised window" pass "back above the raised stay-on-top" \
                "window$(ticks_text)"
        else
            verdict "alert back above raised window" fail "still covered two ticks after the" \
                "stay-on-top window was raised: above it are$(describe_above "$alert")"
        fi
    fi
    kill "$cover_pid" 2>/dev/null
    [ -z "${alert_mapped_ms:-}" ] || ! window_viewable "$alert" || user_moves_alert 100 80
fi
[ -z "$clock_frozen_ms" ] || run_clock

# 4. An alert while the user types in another program: the keys typed across the pass all reach
# that program (an xterm whose shell writes each line to a file), which keeps the focus.
typed_file=$XSESSION_DIR/typed
typed_before="the quick brown fox "
typed_after="jumps over the lazy dog 0123456789"
typed_text=$typed_before$typed_after
close_alert
# shellcheck disable=SC2016 # $1 is the inner shell's
xterm -T 'typing target' -geometry 100x10+0+0 -e sh -c 'cat >"$1"' sh "$typed_file" &
xterm_pid=$!
xsession_track "$xterm_pid"
xterm_win=$(wait_for_window '^typing target$') || fail "set-up: the xterm did not map"
activate_window "$xterm_win" || fail "set-up: the xterm could not be focused"
wait_until 5 is_active "$xterm_win" >/dev/null || fail "set-up: the xterm did not get the focus"
if ready_before 5 "starting the xterm" "alert, typing in xterm"; then
    # The first part is typed while the alert comes up, the rest once it is mapped.
    watch_screen pass5
    xdo type --delay 50 "$typed_before" &
    typist=$!
    bring_minute_pass 5 frozen
    alert_mapped_ms=
    if win=$(wait_until 10 visible_window "$ALERT_TITLE" "$app_pid"); then
        alert_mapped_ms=$(_xs_now_ms)
        alert=$win
    fi
    wait "$typist"
    xdo type --delay 50 "$typed_after"
    xdo key Return
    typed_in_xterm() { [ "$(cat "$typed_file" 2>/dev/null)" = "$typed_text" ]; }
    if [ -z "$alert_mapped_ms" ]; then
        verdict "alert, typing in xterm" fail "no alert window mapped within 10 s of minute pass 5"
    elif ! wait_until "$SETTLE_S" typed_in_xterm; then
        verdict "alert, typing in xterm" fail "the xterm got \"$(cat "$typed_file" 2>/dev/null)\"" \
            "instead of \"$typed_text\": keys went elsewhere"
    elif ! is_active "$xterm_win"; then
        verdict "alert, typing in xterm" fail "the xterm lost the focus to window" \
            "$(active_window) \"$(xdo getwindowname "$(active_window)" 2>/dev/null)\""
    elif ! on_top_within_ticks "$alert" 1; then
        verdict "alert, typing in xterm" fail "mapped $(latency "$alert_mapped_ms") after the" \
            "pass, but not on top one tick later: above it are$(describe_above "$alert")"
    elif ! asks_attention "$alert"; then
        verdict "alert, typing in xterm" fail "on top, but without the urgency hint"
    else
        verdict "alert, typing in xterm" pass "mapped $(latency "$alert_mapped_ms") after the" \
            "pass, on top$(ticks_text), urgent; every key reached the xterm, which kept the focus"
    fi
    if [ -n "$alert_mapped_ms" ]; then
        placed_once "$alert" "alert window (pass 5)"
        alert_kept_place 5
    fi
fi
kill "$xterm_pid" 2>/dev/null
[ -z "$clock_frozen_ms" ] || run_clock

# 5. "显示主窗口" brings the main window back to the centre.
if xsession_has_tray; then
    choose_menu_item "show" "显示主窗口"
else
    # What a taskbar does with a click on the program's button.
    timeout 5 xdotool windowactivate "$main" >/dev/null 2>&1
fi
fully_on_screen() {
    local x y w h sw sh
    shown "$1" || return 1
    read -r x y w h < <(frame_rect "$1")
    read -r sw sh < <(screen_size)
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ]
}
if wait_until 5 fully_on_screen "$main"; then
    if wait_main_centred "show main window" soft; then
        verdict "show main window" pass "back on screen, centred"
    else
        verdict "show main window" fail "back on screen, but $CENTRE_PROBLEM"
    fi
else
    verdict "show main window" fail "the main window did not come back on screen; it is at" \
        "$(frame_rect "$main") ($(window_viewable "$main" && echo viewable || echo not mapped))"
fi

# 6. An alert while the program's main window has the focus: the alert becomes the active window.
close_alert
activate_window "$main" || fail "set-up: the main window could not be focused"
if ready_before 6 "focusing the main window" "alert, main window focused" &&
    await_alert 6 "alert, main window focused"; then
    if wait_until "$SETTLE_S" is_active "$alert" >/dev/null; then
        verdict "alert took the focus" pass "the alert became the active window"
    else
        verdict "alert took the focus" fail "the focus is with window $(active_window)," \
            "not with the alert"
    fi
    main_out_of_sight 6
    placed_once "$alert" "alert window (pass 6)"
    alert_kept_place 6
fi
[ -z "$clock_frozen_ms" ] || run_clock

# 6a. Out of sight after the alert, the main window comes back centred from the taskbar too.
timeout 5 xdotool windowactivate "$main" >/dev/null 2>&1
if ! wait_until 5 fully_on_screen "$main"; then
    verdict "taskbar brings main back" fail "the main window did not come back on screen; it" \
        "is at $(frame_rect "$main") ($(window_viewable "$main" && echo viewable || echo not mapped))"
elif wait_main_centred "taskbar brings main back" soft; then
    verdict "taskbar brings main back" pass "back on screen, centred"
else
    verdict "taskbar brings main back" fail "back on screen, but $CENTRE_PROBLEM"
fi

# 7. Exit: "退出" then Yes; without a tray, close then Yes. The alert is closed first: with the
# chime playing, the player's shutdown waits on a clock that libfaketime has moved minutes ahead.
close_alert
if xsession_has_tray; then
    ask_to_quit "exit"
else
    activate_window "$main" || fail "exit: the main window could not be focused"
    xdo key alt+F4
    BOX=$(wait_for_window "$QUESTION_TITLE" "$app_pid") ||
        fail "exit: closing the main window asked no question"
    activate_window "$BOX"
fi
xdo key alt+y
wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" || fail "exit: the program is still running after Yes"
reap_program "exit"
if [ "$exit_code" -eq 0 ]; then
    verdict exit pass "Yes ended the program with exit code 0"
else
    verdict exit fail "Yes ended the program with exit code $exit_code"
fi

stop_watching_screen
print_results
[ "$failed" -eq 0 ] || exit 1
echo "PASS: desktop $XSESSION_DESKTOP, locale ${E2E_LOCALE:-C.UTF-8} ($(($(_xs_now_ms) - started_ms)) ms)"
