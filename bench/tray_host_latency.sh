#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How soon the program's icon shows in a real panel that starts after it, as at login:
# xfce4-panel with only its systray plugin (it hosts StatusNotifierItems and XEmbed icons both),
# in Xvfb + openbox with a private session bus. The panel is started ROUNDS times (default 10)
# while the program runs, and killed again after each round; dbus-monitor timestamps the moment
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
dir=$(mktemp -d "${TMPDIR:-/tmp}/tray-latency.XXXXXX")
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
wait_for() { # SECONDS CMD...
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

# A panel with the systray plugin alone.
conf=$dir/config/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$conf" "$dir/runtime"
chmod 700 "$dir/runtime"
cp "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/xfce4-panel.xml" "$conf/"
export XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/runtime LANG=C.UTF-8 SDL_AUDIODRIVER=dummy

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$dir/display" 2>/dev/null &
pids+=($!)
wait_for 20 test -s "$dir/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$dir/display")"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>/dev/null &
pids+=($!)
wait_for 20 test -s "$dir/bus" || { echo "dbus-daemon did not start" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")
export DBUS_SESSION_BUS_ADDRESS
openbox >/dev/null 2>&1 &
pids+=($!)
dbus-monitor --session "type='signal',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'" \
    "type='method_call',member='RegisterStatusNotifierItem'" >"$dir/monitor.log" 2>&1 &
pids+=($!)
sleep 1
"$app" >"$dir/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 20 xdotool search --onlyvisible --pid "$app_pid" || { echo "no main window" >&2; exit 1; }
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
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
program_xembed_icons() { # viewable windows of the program other than its main window
    local win count=0
    for win in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        [[ $(xdotool getwindowname "$win") == "100Quorlin V9" ]] || count=$((count + 1))
    done
    echo "$count"
}

latencies=()
for ((round = 1; round <= rounds; round++)); do
    xfce4-panel >"$dir/panel.$round.log" 2>&1 &
    panel=$!
    pids+=("$panel")
    wait_for 20 grep -c "RegisterStatusNotifierItem" "$dir/monitor.log" ||
        { echo "round $round: no registration within 20 s" >&2; exit 1; }
    until [ "$(grep -c RegisterStatusNotifierItem "$dir/monitor.log")" -ge "$round" ]; do
        sleep 0.02
    done
    came=$(stamp_ms NameOwnerChanged '"org.kde.StatusNotifierWatcher"' $((2 * round - 1)))
    registered=$(stamp_ms RegisterStatusNotifierItem "StatusNotifierItem-$app_pid-" "$round")
    latencies+=($((registered - came)))
    sleep 1
    items=$(gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems)
    echo "round $round: item registered $((registered - came)) ms after the watcher came;" \
        "registered items: $items; XEmbed icons of the program mapped: $(program_xembed_icons)"
    [ "$round" -eq 1 ] && import -window root -crop 1280x32+0+0 "${TRAY_SHOT:-/dev/null}" 2>/dev/null
    kill "$panel"
    wait "$panel" 2>/dev/null
    wait_for 20 eval '! name_has_owner org.kde.StatusNotifierWatcher'
done
printf '%s\n' "${latencies[@]}" | sort -n | awk '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "latency from watcher to item over %d rounds: median %s ms, worst %s ms\n", NR, m, v[NR] }'
