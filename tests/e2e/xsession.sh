# shellcheck shell=bash
# A private X session for end-to-end checks: Xvfb, the openbox window manager and the trayer
# system tray, plus polling helpers built on xdotool, xwininfo and xprop.
#
# Source it, then call xsession_start. Everything started here (and every pid handed to
# xsession_track) is killed, and the temporary directory removed, when the sourcing shell exits
# (xsession_start sets the EXIT trap for that).
#
# Readiness is always polled with a deadline; nothing sleeps for a fixed time hoping the
# X server or a window caught up.

XSESSION_SCREEN=${XSESSION_SCREEN:-1280x1024x24}
XSESSION_POLL=${XSESSION_POLL:-0.05}   # seconds between two polls
XSESSION_TIMEOUT=${XSESSION_TIMEOUT:-20} # default deadline of every wait, in seconds

XSESSION_DIR=
XSESSION_PIDS=()

# Every xdotool, xwininfo and xprop call is bounded in time too: some wait without a deadline.
_xs_cmd_timeout=5

xs_log() { printf '[%s] %s\n' "$(date +%H:%M:%S.%3N)" "$*" >&2; }

# --- time and polling ------------------------------------------------------------------------

_xs_now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

# wait_until SECONDS CMD [ARGS...]: runs CMD until it succeeds; returns 1 when SECONDS pass first.
# CMD's standard output of the successful run is passed through.
wait_until() {
    local seconds=$1
    shift
    local deadline=$(($(_xs_now_ms) + ${seconds%.*} * 1000))
    local out
    while :; do
        if out=$("$@" 2>/dev/null); then
            [ -n "$out" ] && printf '%s\n' "$out"
            return 0
        fi
        [ "$(_xs_now_ms)" -ge "$deadline" ] && return 1
        sleep "$XSESSION_POLL"
    done
}

# --- the session -----------------------------------------------------------------------------

# xsession_track PID: kill PID with the rest of the session.
xsession_track() { XSESSION_PIDS+=("$1"); }

xsession_stop() {
    local pid i
    # Newest first: the program under test, then the tray, the window manager, the X server.
    for ((i = ${#XSESSION_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${XSESSION_PIDS[i]}
        kill "$pid" 2>/dev/null
    done
    for pid in "${XSESSION_PIDS[@]}"; do
        # A client that ignores SIGTERM must not keep the session (and CTest) waiting.
        wait_until 3 process_ended "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    XSESSION_PIDS=()
    if [ -n "$XSESSION_DIR" ]; then
        rm -rf "$XSESSION_DIR"
        XSESSION_DIR=
    fi
}

# Starts Xvfb on a free display, openbox and trayer, and waits until each is ready.
# Exports DISPLAY. Returns non-zero (with a message) when a part does not come up.
xsession_start() {
    for tool in Xvfb openbox trayer xdotool xwininfo xprop; do
        command -v "$tool" >/dev/null || {
            xs_log "missing tool: $tool (Debian packages xvfb openbox trayer xdotool x11-utils)"
            return 1
        }
    done
    XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/xsession.XXXXXX") || return 1
    trap xsession_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -m 700 "$XSESSION_DIR/runtime" "$XSESSION_DIR/config"

    # -displayfd lets the server pick a free display itself (no race with parallel runs) and
    # writes its number once it accepts connections. -noreset keeps the server from resetting
    # when its first client disconnects, which otherwise can drop the window manager at start.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$XSESSION_SCREEN" \
        3>"$XSESSION_DIR/display" >"$XSESSION_DIR/xvfb.log" 2>&1 &
    xsession_track $!
    local display
    if ! display=$(wait_until "$XSESSION_TIMEOUT" _xs_display_number); then
        xs_log "Xvfb did not report a display within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$display"
    export XDG_RUNTIME_DIR="$XSESSION_DIR/runtime"

    # The system rc.xml (alt+F4 closes, new windows get focus), not the user's, with one change:
    # openbox's default placement puts a lone window near the middle of the screen, which would
    # hide a program that does not centre itself. Under the mouse, parked in a corner, it would not.
    local rc=/etc/xdg/openbox/rc.xml
    mkdir "$XSESSION_DIR/config/openbox"
    grep -q '<policy>Smart</policy>' "$rc" 2>/dev/null || {
        xs_log "$rc lacks the placement policy this session changes"
        return 1
    }
    sed 's|<policy>Smart</policy>|<policy>UnderMouse</policy>|' "$rc" \
        >"$XSESSION_DIR/config/openbox/rc.xml"
    XDG_CONFIG_HOME="$XSESSION_DIR/config" openbox >"$XSESSION_DIR/openbox.log" 2>&1 &
    xsession_track $!
    if ! wait_until "$XSESSION_TIMEOUT" _xs_wm_running >/dev/null; then
        xs_log "openbox did not take over $DISPLAY within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/openbox.log" >&2
        return 1
    fi
    local sh
    read -r _ sh < <(screen_size)
    xdo mousemove --sync 0 $((sh - 1))

    trayer --edge top --align right --widthtype request --height 24 --transparent false \
        >"$XSESSION_DIR/trayer.log" 2>&1 &
    xsession_track $!
    if ! XSESSION_PANEL=$(wait_until "$XSESSION_TIMEOUT" tray_panel); then
        xs_log "trayer's panel window did not appear within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/trayer.log" >&2
        return 1
    fi
    xs_log "X session ready on $DISPLAY (screen $XSESSION_SCREEN, tray panel $XSESSION_PANEL)"
}

_xs_display_number() {
    local n
    read -r n <"$XSESSION_DIR/display" && [ -n "$n" ] && echo "$n"
}

_xs_wm_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# xdo ARGS...: xdotool, bounded in time (its --sync options wait without a deadline).
xdo() { timeout $_xs_cmd_timeout xdotool "$@"; }

# --- windows ---------------------------------------------------------------------------------

# Prints the id of the tray host's panel window (the dock that tray icons are embedded in).
tray_panel() {
    local ids
    ids=$(xdo search --onlyvisible --name '^panel$') || return 1
    [ -n "$ids" ] && head -n1 <<<"$ids"
}

# window_pid WIN: prints the _NET_WM_PID of WIN.
window_pid() {
    timeout $_xs_cmd_timeout xprop -id "$1" _NET_WM_PID 2>/dev/null |
        sed -n 's/^_NET_WM_PID(CARDINAL) = \([0-9]*\)$/\1/p'
}

# tray_icon_of PID: prints the id of the window of process PID that is embedded in the tray
# panel (a descendant of it); fails while there is none.
tray_icon_of() {
    local win
    for win in $(tray_windows); do
        if [ "$(window_pid "$win")" = "$1" ] && window_viewable "$win"; then
            echo "$win"
            return 0
        fi
    done
    return 1
}

window_override_redirect() {
    timeout $_xs_cmd_timeout xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: yes'
}

window_viewable() {
    timeout $_xs_cmd_timeout xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# window_gone WIN: true once WIN is unmapped or destroyed.
window_gone() { ! window_viewable "$1"; }

# windows_of PID: the ids of the viewable windows of process PID (by _NET_WM_PID), one a line.
windows_of() { xdo search --onlyvisible --pid "$1"; }

# tray_windows: the ids (decimal) of the windows inside the tray panel, one a line.
tray_windows() {
    local win
    for win in $(timeout $_xs_cmd_timeout xwininfo -tree -id "$XSESSION_PANEL" |
        sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        printf '%d\n' "$win"
    done
}

# visible_window NAME_REGEX [PID]: prints the id of a viewable window whose title matches the
# extended regex (anchor it), optionally owned by process PID; fails while there is none.
# Only windows the window manager manages count: a tray icon's window carries a title too, and
# before it docks it is an override-redirect window of its own.
visible_window() {
    local ids win name docked
    docked=" $(tray_windows | tr '\n' ' ') "
    if [ -n "${2:-}" ]; then
        # Filtered here: combined with --pid, xdotool's --name pattern also lets other windows by.
        ids=$(windows_of "$2")
    else
        ids=$(xdo search --onlyvisible --name "$1")
    fi
    for win in $ids; do
        [[ $docked == *" $win "* ]] && continue
        name=$(xdo getwindowname "$win" 2>/dev/null) || continue
        if [[ $name =~ $1 ]] && ! window_override_redirect "$win"; then
            echo "$win"
            return 0
        fi
    done
    return 1
}

# wait_for_window NAME_REGEX [PID] [SECONDS]: waits for visible_window and prints its id.
wait_for_window() {
    wait_until "${3:-$XSESSION_TIMEOUT}" visible_window "$1" "${2:-}"
}

# wait_window_gone NAME_REGEX [PID] [SECONDS]: waits until no viewable window matches.
wait_window_gone() {
    wait_until "${3:-$XSESSION_TIMEOUT}" _xs_no_window "$1" "${2:-}"
}
_xs_no_window() { ! visible_window "$@" >/dev/null; }

# window_geometry WIN: prints "X Y WIDTH HEIGHT" of the window itself (its client area: when
# the window manager has framed it, X and Y are where the client sits inside the frame, in
# root coordinates).
window_geometry() {
    timeout $_xs_cmd_timeout xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /^  Width:/ { w = $2 }
        /^  Height:/ { h = $2 }
        END { if (w == "") exit 1; print x, y, w, h }'
}

# frame_extents WIN: prints "LEFT RIGHT TOP BOTTOM" of the window manager's frame ("0 0 0 0"
# for an undecorated window).
frame_extents() {
    local e
    e=$(timeout $_xs_cmd_timeout xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p' | tr -d ',')
    echo "${e:-0 0 0 0}"
}

# screen_size: prints "WIDTH HEIGHT" of the root window.
screen_size() {
    timeout $_xs_cmd_timeout xwininfo -root | awk '
        /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w, h }'
}

# popup_menu_of PID: prints the id of a viewable pop-up menu of process PID: an
# override-redirect top-level window that is not a tooltip (hovering the tray icon shows one).
popup_menu_of() {
    local win info
    for win in $(windows_of "$1"); do
        info=$(timeout $_xs_cmd_timeout xwininfo -stats -children -id "$win" 2>/dev/null) || continue
        grep -q 'Override Redirect State: yes' <<<"$info" || continue
        grep -q 'Parent window id: .*(the root window)' <<<"$info" || continue
        timeout $_xs_cmd_timeout xprop -id "$win" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '_NET_WM_WINDOW_TYPE_TOOLTIP' && continue
        echo "$win"
        return 0
    done
    return 1
}

# activate_window WIN: gives WIN the focus through the window manager, waiting until it has it.
activate_window() {
    timeout $_xs_cmd_timeout xdotool windowactivate --sync "$1" >/dev/null 2>&1
}

# describe_windows PID: one line per viewable window of process PID, for failure messages.
describe_windows() {
    local win name geometry
    for win in $(windows_of "$1"); do
        name=$(xdo getwindowname "$win" 2>/dev/null)
        geometry=$(window_geometry "$win" 2>/dev/null)
        printf '    window %s "%s" at x y w h = %s\n' "$win" "$name" "$geometry"
    done
}

# screenshot FILE: saves the whole screen as a PNG (needs ImageMagick's import).
screenshot() {
    command -v import >/dev/null || {
        xs_log "no screenshot: ImageMagick's import is not installed"
        return 1
    }
    timeout 20 import -window root "$1"
}

# --- processes -------------------------------------------------------------------------------

# process_running PID: true while PID exists and is not a zombie.
process_running() {
    local state
    # The command name in field 2 may hold spaces; the state follows its closing parenthesis.
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

process_ended() { ! process_running "$1"; }
