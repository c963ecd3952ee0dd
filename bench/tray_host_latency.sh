#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How soon the program's icon shows in a real panel that starts after it, as at login:
# xfce4-panel with only its systray plugin (it hosts StatusNotifierItems and XEmbed icons both),
# in the end-to-end checks' session (tests/e2e/xsession.sh: Xvfb, openbox, a private session
# bus). The panel is started ROUNDS times (default 10) while the program runs, and killed again
# after each round; dbus-monitor timestamps the moment
# the panel's watcher takes its bus name and the moment the program's item registers with it.
# Each round also checks that the panel got one icon of the program: one item, and no XEmbed
# icon window of the program mapped.
#
# Needs the Debian packages xvfb, openbox, xfce4-panel, dbus-bin, dbus-daemon, libglib2.0-bin,
# x11-utils, xdotool (not installed by scripts/packages.sh: this is a measurement, not a test).
# Usage: tray_host_latency.sh PATH_TO_QUORLIN [ROUNDS]
set -uo pipefail

app=$(realpath "$1")
rounds=${2:-10}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
XSESSION_DESKTOP=openbox-notray XSESSION_POLL=0.02
# shellcheck source=../tests/e2e/xsession.sh
source "$here/../tests/e2e/xsession.sh"
die() {
    echo "$*" >&2
    exit 1
}

xsession_start || die "the X session did not start"
xsession_panel_config
dir=$XSESSION_DIR
export LANG=C.UTF-8 SDL_AUDIODRIVER=dummy
dbus-monitor --session "type='signal',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'" \
    "type='method_call',member='RegisterStatusNotifierItem'" >"$dir/monitor.log" 2>&1 &
xsession_track $!
"$app" >"$dir/app.log" 2>&1 &
app_pid=$!
xsession_track "$app_pid"
wait_for_window '^100Quorlin V9$' "$app_pid" >/dev/null || die "no main window"
sleep 1 # the program is settled before any panel comes

# The monitor's time stamp (s.us) of the Nth line matching PATTERN that follows it, in ms.
stamp_ms() {
    awk -v want="$2" -v n="$3" '
        /^(signal|method call) time=/ {
            match($0, /time=[0-9.]+/); stamp = substr($0, RSTART + 5, RLENGTH - 5); header = $0; next
        }
        index($0, want) && index(header, "'"$1"'") && ++seen == n { printf "%.0f\n", stamp * 1000; exit }
    ' "$dir/monitor.log"
}
name_has_owner() {
    timeout 5 gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
program_xembed_icons() { # viewable windows of the program other than its main window
    local win count=0
    for win in $(windows_of "$app_pid"); do
        [[ $(xdo getwindowname "$win") == "100Quorlin V9" ]] || count=$((count + 1))
    done
    echo "$count"
}

registrations() { [ "$(grep -c RegisterStatusNotifierItem "$dir/monitor.log")" -ge "$1" ]; }
watcher_gone() { ! name_has_owner org.kde.StatusNotifierWatcher; }

latencies=()
for ((round = 1; round <= rounds; round++)); do
    xfce4-panel >"$dir/panel.$round.log" 2>&1 &
    panel=$!
    xsession_track "$panel"
    wait_until 20 registrations "$round" || die "round $round: no registration within 20 s"
    came=$(stamp_ms NameOwnerChanged '"org.kde.StatusNotifierWatcher"' $((2 * round - 1)))
    registered=$(stamp_ms RegisterStatusNotifierItem "StatusNotifierItem-$app_pid-" "$round")
    latencies+=($((registered - came)))
    sleep 1
    items=$(timeout 5 gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems)
    echo "round $round: item registered $((registered - came)) ms after the watcher came;" \
        "registered items: $items; XEmbed icons of the program mapped: $(program_xembed_icons)"
    [ "$round" -eq 1 ] && import -window root -crop 1280x32+0+0 "${TRAY_SHOT:-/dev/null}" 2>/dev/null
    kill "$panel"
    wait "$panel" 2>/dev/null
    wait_until 20 watcher_gone || die "round $round: the panel's watcher stayed on the bus"
done
printf '%s\n' "${latencies[@]}" | sort -n | awk '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "latency from watcher to item over %d rounds: median %s ms, worst %s ms\n", NR, m, v[NR] }'
