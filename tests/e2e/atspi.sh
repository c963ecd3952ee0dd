# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The accessibility bus of a desktop session, for checks of what a screen reader sees: a private
# session bus, AT-SPI's bus launcher on it, and Qt told to talk to it. Source after xsession.sh
# and call atspi_start after xsession_start. The bus, the launcher, the accessibility bus it
# starts and the registry daemon that bus activates all end with the session; atspi_stop says
# so, or fails.

ATSPI_PIDS=()

atspi_start() {
    local tool
    for tool in dbus-send /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
        command -v "$tool" >/dev/null || {
            xs_log "missing tool: $tool (Debian packages dbus, at-spi2-core)"
            return 1
        }
    done
    # The launcher puts the accessibility bus's socket in XDG_RUNTIME_DIR, private to the session.
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$XSESSION_DIR/atspi.log" 2>&1 &
    xsession_track $!
    ATSPI_PIDS+=($!)
    wait_until "$XSESSION_TIMEOUT" _atspi_bus_address >/dev/null || {
        xs_log "the accessibility bus did not come up within ${XSESSION_TIMEOUT} s; its log:"
        cat "$XSESSION_DIR/atspi.log" >&2
        return 1
    }
    # Qt bridges to AT-SPI only while a screen reader asks for it; this says one does.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    xs_log "accessibility bus up: $(_atspi_bus_address)"
}

_atspi_bus_address() {
    dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress | sed -n 's/^ *\(unix:.*\)$/\1/p' | grep .
}

# atspi_track_daemons: tracks the accessibility bus's own daemon and the registry daemon it
# activated (they are not children of this shell), so that they end with the session too.
atspi_track_daemons() {
    local address pid name
    address=$(_atspi_bus_address) || return 1
    for name in org.freedesktop.DBus org.a11y.atspi.Registry; do
        if [ "$name" = org.freedesktop.DBus ]; then
            # The bus daemon's own pid: the one whose command line names the bus's socket.
            pid=$(pgrep -f -- "--address=${address%%,*}$") || continue
        else
            pid=$(dbus-send --bus="$address" --print-reply=literal --dest=org.freedesktop.DBus \
                / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
                awk '{ print $2 }') || continue
        fi
        [ -n "$pid" ] || continue
        xsession_track "$pid"
        ATSPI_PIDS+=("$pid")
    done
    xs_log "accessibility processes: ${ATSPI_PIDS[*]}"
}

# atspi_leftovers: prints the accessibility processes still running; run after xsession_stop.
atspi_leftovers() {
    local pid
    for pid in "${ATSPI_PIDS[@]}"; do
        process_running "$pid" && ps -o pid=,args= -p "$pid"
    done
    return 0
}
