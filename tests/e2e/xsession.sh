# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034 # XSESSION_* are read by the scripts that source it
# The session every end-to-end check and benchmark runs in: Xvfb, a window manager with or
# without a system tray, its own D-Bus session bus, plus polling helpers built on xdotool,
# xwininfo and xprop. The sound server (sound_server.sh) and Wayland sessions (wayland.sh) build
# on the same tracking of processes.
#
# XSESSION_DESKTOP picks the desktop:
#   openbox         openbox + trayer (an XEmbed tray), the default
#   openbox-notray  openbox alone
#   xfce            xfwm4 + xfce4-panel with only its systray plugin (XEmbed and StatusNotifierItem)
#   metacity        metacity and no tray at all
#   kwin            kwin_x11 and no tray
#   mutter          mutter (an X11 window and compositing manager) and no tray
#   none            no window manager: the X server and the bus only
#
# Source it, then call xsession_start (or, for a session without Xvfb, xsession_begin and
# xsession_start_bus). Everything started here (and every pid handed to xsession_track) is
# killed, and the temporary directory removed, when the sourcing shell exits (xsession_begin
# sets the EXIT trap for that). xsession_stop then fails the run when a process that the session
# started is still alive: every such process carries XSESSION_MARK in its environment, so one
# that slipped out of the tracking (an autolaunched bus, say) is found too.
# XSESSION_KEEP=failed keeps the temporary directory (the logs of the X server, the window
# manager and the program, and what a check recorded there) of a run that failed, and
# XSESSION_KEEP=1 that of every run; its path is logged.
#
# Readiness is always polled with a deadline; nothing sleeps for a fixed time hoping the
# X server or a window caught up.

XSESSION_SCREEN=${XSESSION_SCREEN:-1280x1024x24}
XSESSION_POLL=${XSESSION_POLL:-0.05}   # seconds between two polls
XSESSION_TIMEOUT=${XSESSION_TIMEOUT:-20} # default deadline of every wait, in seconds
XSESSION_DESKTOP=${XSESSION_DESKTOP:-openbox}

XSESSION_DIR=
XSESSION_PIDS=()
XSESSION_PANEL=
XSESSION_XSERVER_PID= # the X server's and the window manager's pids, for benchmarks
XSESSION_WM_PID=
XSESSION_LEFTOVERS=0 # how many processes of the session outlived xsession_stop

# Every xdotool, xwininfo and xprop call is bounded in time too: some wait without a deadline.
_xs_cmd_timeout=5

xs_log() { printf '[%s] %s\n' "$(date +%H:%M:%S.%3N)" "$*" >&2; }

# xsession_has_tray: true where the desktop has a system tray (its panel is XSESSION_PANEL).
xsession_has_tray() { [ "$XSESSION_DESKTOP" = openbox ] || [ "$XSESSION_DESKTOP" = xfce ]; }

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

# session_processes: the live processes that carry this session's mark, one pid a line.
session_processes() {
    [ -n "$XSESSION_DIR" ] || return 0
    local file pid
    # One grep reads every environment; it is not running any more when the list is checked.
    for file in $(grep -lzx -F "XSESSION_MARK=$XSESSION_DIR" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${file#/proc/}
        pid=${pid%/environ}
        process_running "$pid" && echo "$pid"
    done
}

_xs_no_session_process() { [ -z "$(session_processes)" ]; }

# xsession_stop [STATUS]: STATUS is the run's status so far, for XSESSION_KEEP=failed.
xsession_stop() {
    local pid i left
    # Newest first: the program under test, then the tray, the window manager, the bus, the X
    # server.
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
    _xs_end_name_waiters
    # What the session's processes started themselves (a service the bus activated) ends when
    # its bus or display goes; anything still alive after that is left behind.
    if [ -n "$XSESSION_DIR" ] && ! wait_until 5 _xs_no_session_process; then
        left=$(session_processes)
        if [ -n "$left" ]; then
            XSESSION_LEFTOVERS=$(wc -w <<<"$left")
            xs_log "FAIL: processes started by this session outlived it (now killed):"
            # shellcheck disable=SC2086 # one argument per pid
            ps -o pid=,ppid=,etime=,args= -p "$(tr '\n' ',' <<<"$left" | sed 's/,$//')" >&2
            # shellcheck disable=SC2086
            kill -KILL $left 2>/dev/null
        fi
    fi
    _xs_end_dir "$((${1:-0} + XSESSION_LEFTOVERS))"
    [ "$XSESSION_LEFTOVERS" -eq 0 ]
}

# _xs_end_dir STATUS: removes XSESSION_DIR, or keeps it as XSESSION_KEEP asks.
_xs_end_dir() {
    [ -n "$XSESSION_DIR" ] || return 0
    if [ "${XSESSION_KEEP:-}" = 1 ] || { [ "${XSESSION_KEEP:-}" = failed ] && [ "$1" -ne 0 ]; }; then
        xs_log "the session's directory is kept: $XSESSION_DIR"
    else
        rm -rf "$XSESSION_DIR"
    fi
    XSESSION_DIR=
}

# Where Plasma is installed, kwin_x11 and plasmashell ask for the splash screen's bus name, and the
# bus starts plasma_waitforname for it, which waits half a minute for a splash screen this session
# never shows: it ends with the session, as the session's own.
_xs_end_name_waiters() {
    local pid
    for pid in $(session_processes); do
        grep -qz '^/usr/bin/plasma_waitforname$' "/proc/$pid/cmdline" 2>/dev/null &&
            kill "$pid" 2>/dev/null
    done
}

# _xs_exit [STATUS]: the EXIT trap's end of the session, with the script's exit status (by
# default the last command's): a leftover process fails the run that left it.
_xs_exit() {
    local status=${1:-$?}
    xsession_stop "$status" || [ "$status" -ne 0 ] || status=1
    exit "$status"
}

# xsession_begin [NAME]: the session's temporary directory XSESSION_DIR and its mark, and the
# traps that end the session with the shell. Exports XDG_CONFIG_HOME and XDG_RUNTIME_DIR inside it.
xsession_begin() {
    XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/${1:-xsession}.XXXXXX") || return 1
    trap _xs_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -m 700 "$XSESSION_DIR/runtime" "$XSESSION_DIR/config"
    export XSESSION_MARK=$XSESSION_DIR
    # The session's own settings, never the user's. The user's caches stay: an empty font cache
    # is rebuilt by every program that starts, which can take longer than a wait's deadline.
    export XDG_CONFIG_HOME=$XSESSION_DIR/config XDG_RUNTIME_DIR=$XSESSION_DIR/runtime
}

# Starts Xvfb on a free display, the session bus, the window manager and the tray of
# XSESSION_DESKTOP, and waits until each is ready. Exports DISPLAY and DBUS_SESSION_BUS_ADDRESS.
# Returns non-zero (with a message) when a part does not come up.
xsession_start() {
    local tools=(Xvfb dbus-daemon xdotool xwininfo xprop)
    case $XSESSION_DESKTOP in
    openbox) tools+=(openbox trayer) ;;
    openbox-notray) tools+=(openbox) ;;
    xfce) tools+=(xfwm4 xfce4-panel) ;;
    metacity) tools+=(metacity) ;;
    kwin) tools+=(kwin_x11) ;;
    mutter) tools+=(mutter) ;;
    none) ;;
    *)
        xs_log "unknown XSESSION_DESKTOP '$XSESSION_DESKTOP' (openbox, openbox-notray, xfce," \
            "metacity, kwin, mutter or none)"
        return 1
        ;;
    esac
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || {
            xs_log "missing tool: $tool (Debian packages xvfb dbus-daemon xdotool x11-utils and" \
                "the desktop's: openbox trayer, xfwm4 xfce4-panel, metacity, kwin-x11, mutter)"
            return 1
        }
    done
    xsession_begin xsession || return 1

    # -displayfd lets the server pick a free display itself (no race with parallel runs) and
    # writes its number once it accepts connections. -noreset keeps the server from resetting
    # when its first client disconnects, which otherwise can drop the window manager at start.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$XSESSION_SCREEN" \
        3>"$XSESSION_DIR/display" >"$XSESSION_DIR/xvfb.log" 2>&1 &
    XSESSION_XSERVER_PID=$!
    xsession_track $!
    local display
    if ! display=$(wait_until "$XSESSION_TIMEOUT" _xs_display_number); then
        xs_log "Xvfb did not report a display within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$display"
    xsession_start_bus || return 1
    "_xs_start_$XSESSION_DESKTOP" || return 1
    xs_log "X session ready on $DISPLAY (screen $XSESSION_SCREEN, desktop $XSESSION_DESKTOP," \
        "tray panel ${XSESSION_PANEL:-none})"
}

# A desktop session has its own session bus. Without one, libdbus (in Qt, SDL and the panel)
# autolaunches a bus through dbus-launch that outlives the session. Exports
# DBUS_SESSION_BUS_ADDRESS.
xsession_start_bus() {
    cat >"$XSESSION_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$XSESSION_DIR/runtime</listen>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    if ! dbus-daemon --config-file="$XSESSION_DIR/bus.conf" --fork --print-address=3 \
        --print-pid=4 3>"$XSESSION_DIR/bus.address" 4>"$XSESSION_DIR/bus.pid" \
        2>"$XSESSION_DIR/bus.log"; then
        xs_log "the session bus did not start; its log:"
        cat "$XSESSION_DIR/bus.log" >&2
        return 1
    fi
    local pid address
    read -r pid <"$XSESSION_DIR/bus.pid" && read -r address <"$XSESSION_DIR/bus.address" || {
        xs_log "the session bus did not tell its pid and address"
        return 1
    }
    xsession_track "$pid"
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# _xs_run_wm NAME CMD...: starts the window manager and waits until it has taken the screen.
_xs_run_wm() {
    local name=$1
    shift
    "$@" >"$XSESSION_DIR/$name.log" 2>&1 &
    XSESSION_WM_PID=$!
    xsession_track $!
    if ! wait_until "$XSESSION_TIMEOUT" _xs_wm_running >/dev/null; then
        xs_log "$name did not take over $DISPLAY within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/$name.log" >&2
        return 1
    fi
    # Park the pointer in a corner, away from where windows are placed.
    local sh
    read -r _ sh < <(screen_size)
    xdo mousemove --sync 0 $((sh - 1))
}

_xs_start_none() { :; }

_xs_start_openbox() {
    "_xs_start_openbox-notray" || return 1
    _xs_start_trayer
}

_xs_start_openbox-notray() {
    # The system rc.xml (alt+F4 closes, new windows get focus), not the user's, with one change:
    # openbox's default placement puts a lone window near the middle of the screen, which would
    # hide a program that does not centre itself. Under the mouse, parked in a corner, it would not.
    local rc=/etc/xdg/openbox/rc.xml
    mkdir "$XDG_CONFIG_HOME/openbox"
    grep -q '<policy>Smart</policy>' "$rc" 2>/dev/null || {
        xs_log "$rc lacks the placement policy this session changes"
        return 1
    }
    sed 's|<policy>Smart</policy>|<policy>UnderMouse</policy>|' "$rc" \
        >"$XDG_CONFIG_HOME/openbox/rc.xml"
    _xs_run_wm openbox openbox
}

_xs_start_trayer() {
    # Now and then trayer had not mapped its panel in time (2 starts in 30 with a 5-s deadline,
    # and 3 ctest runs with 20 s): it stayed a 1x24 window at 0,0. It gets 5 s, then one more
    # start with the full deadline.
    local attempt trayer_pid
    for attempt in 1 2; do
        # The tray needs no accessibility bus: starting one on demand only slows it.
        NO_AT_BRIDGE=1 trayer --edge top --align right --widthtype request --height 24 \
            --transparent false >"$XSESSION_DIR/trayer.log" 2>&1 &
        trayer_pid=$!
        if [ "$attempt" -eq 1 ] && ! XSESSION_PANEL=$(wait_until 5 _xs_find_panel '^panel$'); then
            xs_log "trayer's panel did not map within 5 s; starting trayer again"
            kill "$trayer_pid" 2>/dev/null
            wait_until 3 process_ended "$trayer_pid" || kill -KILL "$trayer_pid" 2>/dev/null
            wait "$trayer_pid" 2>/dev/null
            continue
        fi
        xsession_track "$trayer_pid"
        break
    done
    [ -n "$XSESSION_PANEL" ] || _xs_wait_panel trayer '^panel$'
}

_xs_start_xfce() {
    # Without compositing, as on most machines without a GPU.
    _xs_run_wm xfwm4 xfwm4 --compositor=off || return 1
    xsession_panel_config
    NO_AT_BRIDGE=1 xfce4-panel --disable-wm-check >"$XSESSION_DIR/xfce4-panel.log" 2>&1 &
    xsession_track $!
    _xs_wait_panel xfce4-panel '^xfce4-panel$' || return 1
    # xfwm4 announces itself before it manages windows, and a window mapped in between stays
    # unmanaged (seen once: no frame, no minimise, no stacking). Once it manages the panel, it
    # manages what comes after.
    wait_until "$XSESSION_TIMEOUT" _xs_managed "$XSESSION_PANEL" || {
        xs_log "xfwm4 did not manage the panel within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/xfwm4.log" >&2
        return 1
    }
}

# xsession_panel_config: makes xfce4-panel, started in this session, a panel with the system
# tray plugin only. The panel reads this through xfconfd, which the session bus starts on demand.
xsession_panel_config() {
    local channels=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$channels"
    cp "$(dirname "${BASH_SOURCE[0]}")/xfce4-panel.xml" "$channels/"
}

# _xs_managed WIN: true when the window manager lists WIN among its clients.
_xs_managed() {
    local win
    for win in $(timeout $_xs_cmd_timeout xprop -root _NET_CLIENT_LIST | cut -d'#' -f2 | tr -d ','); do
        [ $((win)) -eq $(($1)) ] && return 0
    done
    return 1
}

_xs_start_metacity() { _xs_run_wm metacity metacity --replace; }

# kwin_x11 now and then crashes within its first second on a headless server (1 start in about
# 10 here). KDE_DEBUG keeps its crash handler from restarting it behind the session's back; a
# kwin that has not stayed up for a second is started again, up to three times.
_xs_start_kwin() {
    local attempt
    for attempt in 1 2 3; do
        KDE_DEBUG=1 KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb _xs_run_wm kwin_x11 kwin_x11 --replace ||
            return 1
        sleep 1
        if process_running "${XSESSION_PIDS[-1]}" && _xs_wm_running; then
            _xs_wait_managing kwin_x11
            return
        fi
        xs_log "kwin_x11 ended within a second of its start (attempt $attempt); its log:"
        cat "$XSESSION_DIR/kwin_x11.log" >&2
    done
    return 1
}

# mutter too announces itself before it manages windows. It asks the session bus for services
# this session does not have (colord, DPMS, screen casting) and only warns.
_xs_start_mutter() {
    _xs_run_wm mutter mutter --x11 --replace --sm-disable || return 1
    _xs_wait_managing mutter
}

# _xs_wait_managing NAME: kwin announces itself before it manages windows, and a window mapped
# in between stays unmanaged (seen: the main window at 0,0 without a frame). A probe window
# shows when it does.
_xs_wait_managing() {
    local probe_pid probe status=0
    xmessage -name e2e-probe -geometry +0+0 probe >/dev/null 2>&1 &
    probe_pid=$!
    probe=$(wait_until "$XSESSION_TIMEOUT" xdo search --classname '^e2e-probe$') &&
        wait_until "$XSESSION_TIMEOUT" _xs_managed "${probe%%$'\n'*}" || {
        xs_log "$1 did not manage a new window within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/$1.log" >&2
        status=1
    }
    kill "$probe_pid" 2>/dev/null
    wait "$probe_pid" 2>/dev/null
    return $status
}

# _xs_wait_panel NAME TITLE_REGEX: waits for the tray host's panel window; sets XSESSION_PANEL.
_xs_wait_panel() {
    if ! XSESSION_PANEL=$(wait_until "$XSESSION_TIMEOUT" _xs_find_panel "$2"); then
        xs_log "$1's panel window did not appear within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/$1.log" >&2
        xs_log "the session's processes and the screen's top-level windows:"
        # shellcheck disable=SC2046 # one argument per pid
        ps -o pid=,stat=,wchan:20=,args= -p $(session_processes | tr '\n' ' ') >&2
        timeout $_xs_cmd_timeout xwininfo -root -children | tail -n +7 >&2
        return 1
    fi
}

_xs_display_number() {
    local n
    read -r n <"$XSESSION_DIR/display" && [ -n "$n" ] && echo "$n"
}

# A window manager that ended leaves its check window's id behind on the root: the window itself
# must still exist.
_xs_wm_running() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$check" ] && timeout $_xs_cmd_timeout xwininfo -id "$check" >/dev/null 2>&1
}

# xdo ARGS...: xdotool, bounded in time (its --sync options wait without a deadline).
xdo() { timeout $_xs_cmd_timeout xdotool "$@"; }

# --- windows ---------------------------------------------------------------------------------

# _xs_find_panel TITLE_REGEX: prints the id of the tray host's panel window (the dock that tray
# icons are embedded in).
_xs_find_panel() {
    local ids
    ids=$(xdo search --onlyvisible --name "$1") || return 1
    [ -n "$ids" ] && head -n1 <<<"$ids"
}

# window_pid WIN: prints the _NET_WM_PID of WIN.
window_pid() {
    timeout $_xs_cmd_timeout xprop -id "$1" _NET_WM_PID 2>/dev/null |
        sed -n 's/^_NET_WM_PID(CARDINAL) = \([0-9]*\)$/\1/p'
}

# tray_icon_of PID: prints the id of the window that shows the tray icon of process PID, and
# fails while there is none: the icon's own window embedded in the tray panel (XEmbed), or, for
# an icon that the panel draws itself (a StatusNotifierItem registered on the session bus), the
# window of the panel's tray plugin, which holds it.
tray_icon_of() {
    local win
    for win in $(tray_windows); do
        if [ "$(window_pid "$win")" = "$1" ] && window_viewable "$win"; then
            echo "$win"
            return 0
        fi
    done
    [ "$XSESSION_DESKTOP" = xfce ] && status_notifier_registered "$1" || return 1
    for win in $(tray_windows); do
        if [ "$(xdo getwindowname "$win" 2>/dev/null)" = wrapper-2.0 ] && window_viewable "$win"; then
            echo "$win"
            return 0
        fi
    done
    return 1
}

# status_notifier_registered PID: true when process PID has a StatusNotifierItem registered with
# the session bus's StatusNotifierWatcher.
status_notifier_registered() {
    local item name
    for item in $(_xs_bus_call org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems | sed -n 's/^ *string "\([^"/]*\).*"$/\1/p'); do
        name=$(_xs_bus_call org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$item" |
            sed -n 's/^ *uint32 //p')
        [ "$name" = "$1" ] && return 0
    done
    return 1
}

_xs_bus_call() {
    local dest=$1 path=$2 method=$3
    shift 3
    timeout $_xs_cmd_timeout dbus-send --session --print-reply --dest="$dest" "$path" "$method" "$@"
}

window_override_redirect() {
    timeout $_xs_cmd_timeout xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: yes'
}

window_viewable() {
    timeout $_xs_cmd_timeout xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# window_gone WIN: true once WIN is unmapped or destroyed.
window_gone() { ! window_viewable "$1"; }

# window_minimised WIN: the window manager's view of WIN (ICCCM state Iconic).
window_minimised() {
    timeout $_xs_cmd_timeout xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'
}

# windows_of PID: the ids of the viewable windows of process PID (by _NET_WM_PID), one a line.
windows_of() { xdo search --onlyvisible --pid "$1"; }

# tray_windows: the ids (decimal) of the windows inside the tray panel, one a line.
tray_windows() {
    local win
    # Without a panel, xwininfo would wait for a window to be picked with the mouse.
    [ -n "$XSESSION_PANEL" ] || return 0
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

# frame_rect WIN: prints "X Y WIDTH HEIGHT" of WIN's frame (the client area and the frame).
frame_rect() {
    local x y w h left right top bottom
    read -r x y w h < <(window_geometry "$1") || return 1
    read -r left right top bottom < <(frame_extents "$1")
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# frame_off_centre WIN X Y W H: how far the centre of WIN's frame is from the centre of the
# rectangle X Y W H, as "DX DY" in half pixels (so that odd sizes stay whole).
frame_off_centre() {
    local fx fy fw fh
    read -r fx fy fw fh < <(frame_rect "$1") || return 1
    echo $((2 * fx + fw - 2 * $2 - $4)) $((2 * fy + fh - 2 * $3 - $5))
}

# work_area: prints "X Y W H" of the desktop's work area (_NET_WORKAREA of the first desktop).
work_area() {
    timeout $_xs_cmd_timeout xprop -root _NET_WORKAREA | cut -d= -f2 | tr -d ',' |
        awk 'NF >= 4 { print $1, $2, $3, $4 }'
}

# pixels_on_screen WIN: how many rows and columns of WIN's frame are on screen, as "ROWSxCOLS"
# ("0x0" when the window is not viewable or wholly off screen).
pixels_on_screen() {
    window_viewable "$1" || { echo 0x0; return; }
    local x y w h sw sh
    read -r x y w h < <(frame_rect "$1")
    read -r sw sh < <(screen_size)
    local cols=$(( (x + w < sw ? x + w : sw) - (x > 0 ? x : 0) ))
    local rows=$(( (y + h < sh ? y + h : sh) - (y > 0 ? y : 0) ))
    [ "$cols" -gt 0 ] && [ "$rows" -gt 0 ] || { echo 0x0; return; }
    echo "${rows}x${cols}"
}

# screen_size: prints "WIDTH HEIGHT" of the root window.
screen_size() {
    timeout $_xs_cmd_timeout xwininfo -root | awk '
        /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w, h }'
}

# popup_menu_of PID: prints the id of a viewable pop-up menu of process PID: an
# override-redirect top-level window that is not a tooltip (hovering the tray icon shows one).
# Where the panel draws the icon itself (xfce), the panel's tray plugin draws its menu too: any
# viewable pop-up menu window then counts.
popup_menu_of() {
    local win info type
    local candidates
    if [ "$XSESSION_DESKTOP" = xfce ]; then
        candidates=$(timeout $_xs_cmd_timeout xwininfo -root -children |
            sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
    else
        candidates=$(windows_of "$1")
    fi
    for win in $candidates; do
        info=$(timeout $_xs_cmd_timeout xwininfo -stats -children -id "$win" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        grep -q 'Override Redirect State: yes' <<<"$info" || continue
        grep -q 'Parent window id: .*(the root window)' <<<"$info" || continue
        type=$(timeout $_xs_cmd_timeout xprop -id "$win" _NET_WM_WINDOW_TYPE 2>/dev/null)
        [[ $type == *_NET_WM_WINDOW_TYPE_TOOLTIP* ]] && continue
        if [ "$XSESSION_DESKTOP" = xfce ] && [[ $type != *MENU* ]] &&
            [ "$(window_pid "$win")" != "$1" ]; then
            continue
        fi
        printf '%d\n' "$win"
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
