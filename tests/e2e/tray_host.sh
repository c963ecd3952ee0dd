#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end check of the tray icon following the desktop's notification area, on a private
# session bus, with a StatusNotifierItem watcher (SNI_WATCHER, tests/e2e/sni_watcher) that
# starts after the program, as a panel may at login:
#   0. with the watcher there before the program: the item registers, and it alone: neither
#      Qt's own D-Bus icon nor the XEmbed one shows; "退出" over D-Bus, answered Yes, ends it;
#   A. with an XEmbed tray (trayer): the icon docks there; a late watcher gets the item within
#      1 s and the XEmbed icon leaves (one icon per host); the item shows the title and the
#      menu over D-Bus, its "显示主窗口" shows the main window; Qt adds no D-Bus icon of its own;
#      when the watcher goes, the icon docks in the XEmbed tray again; when that tray goes too,
#      the hidden main window is shown;
#   B. without an XEmbed tray: a watcher that exports its object 200 ms after it took its name
#      gets the item; the watcher going while the main window is hidden shows it;
#      a close then asks the exit question (No minimises); each new watcher gets the item
#      again (10 times, the latency measured); "退出" over D-Bus, answered Yes, ends the program.
#
# Usage: SNI_WATCHER=path/to/sni_watcher tray_host.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=tray_host
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

[ -x "${SNI_WATCHER:-}" ] || { echo "SNI_WATCHER must name the sni_watcher helper" >&2; exit 2; }
for tool in dbus-daemon gdbus; do
    command -v "$tool" >/dev/null || {
        echo "missing tool: $tool (Debian packages dbus-daemon libglib2.0-bin)" >&2
        exit 2
    }
done

readonly LATENCY_LIMIT_MS=1000
readonly ITEM_PATH=/StatusNotifierItem MENU_PATH=/StatusNotifierItem/Menu
watcher_pid=
watcher_log=
item=

# start_watcher STEP [ARGS...]: starts the watcher with ARGS, waits until it has the bus name;
# sets watcher_log.
start_watcher() {
    watcher_log=$XSESSION_DIR/watcher.$((++watchers)).log
    "$SNI_WATCHER" "${@:2}" >"$watcher_log" 2>&1 &
    watcher_pid=$!
    xsession_track "$watcher_pid"
    wait_until "$XSESSION_TIMEOUT" grep -q '^ready ' "$watcher_log" ||
        fail "$1: the watcher did not take its bus name; its output: $(cat "$watcher_log")"
}
watchers=0

stop_watcher() {
    kill "$watcher_pid"
    wait "$watcher_pid" 2>/dev/null
    wait_until "$XSESSION_TIMEOUT" _bus_name_gone org.kde.StatusNotifierWatcher ||
        fail "$1: the watcher's bus name stayed after it ended"
}
_bus_name_gone() {
    ! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

# await_item STEP: waits for the program's item to register with the current watcher; sets
# item (its bus name) and latency (ms from the watcher's name to the registration).
await_item() {
    local line ready_ms item_ms
    line=$(wait_until 5 grep -m1 '^item ' "$watcher_log") ||
        fail "$1: no item registered with the watcher within 5 s"
    read -r _ item item_ms <<<"$line"
    read -r _ ready_ms < <(grep -m1 '^ready ' "$watcher_log")
    latency=$((item_ms - ready_ms))
    [ "$latency" -lt "$LATENCY_LIMIT_MS" ] ||
        fail "$1: the item registered ${latency} ms after the watcher came; expected < ${LATENCY_LIMIT_MS} ms"
    [[ $item == org.kde.StatusNotifierItem-"$app_pid"-* ]] ||
        fail "$1: expected an item named org.kde.StatusNotifierItem-$app_pid-N, saw $item"
}

# item_call PATH METHOD ARGS...: calls the program's item as a host does; prints the reply.
item_call() {
    local path=$1 method=$2
    shift 2
    timeout 10 gdbus call --session --dest "$item" --object-path "$path" --method "$method" -- "$@"
}

item_property() {
    item_call "$ITEM_PATH" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# menu_entries: prints the exported menu's entries in order, each as "ID LABEL" ("ID -" for a
# separator).
menu_entries() {
    local layout
    layout=$(item_call "$MENU_PATH" com.canonical.dbusmenu.GetLayout 0 -1 '[]') || return 1
    grep -o "<([0-9]*, {[^}]*}" <<<"$layout" |
        sed -E "s/^<\(([0-9]*), .*'label': <'([^']*)'>.*/\1 \2/; s/^<\(([0-9]*), .*'type': <'separator'>.*/\1 -/"
}

# menu_click STEP LABEL: clicks the exported menu's entry LABEL, as a host does: by its id.
menu_click() {
    local id
    id=$(menu_entries | awk -v label="$2" '$2 == label { print $1 }')
    [ -n "$id" ] || fail "$1: the exported menu has no entry \"$2\": $(menu_entries)"
    item_call "$MENU_PATH" com.canonical.dbusmenu.Event "$id" clicked '<0>' 0 >/dev/null
}

no_tray_icon() { ! tray_icon_of "$app_pid" >/dev/null; }

# quit_over_dbus STEP: "退出" through the exported menu, answered Yes: the program ends with 0.
quit_over_dbus() {
    menu_click "$1" "退出"
    box=$(wait_for_window "$QUESTION_TITLE" "$app_pid") || fail "$1: expected the exit question"
    activate_window "$box" || fail "$1: the question could not be focused"
    xdo key alt+y
    wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" ||
        fail "$1, answered Yes: the program is still running"
    reap_program "$1"
    [ "$exit_code" -eq 0 ] || fail "$1: expected exit code 0, saw $exit_code"
}

start_session

# --- 0. a watcher before the program ---------------------------------------------------------
start_watcher "watcher first"
app_log=$XSESSION_DIR/app-first.log
"$app" >"$app_log" 2>&1 &
app_pid=$! launched_pid=$!
xsession_track "$app_pid"
main=$(wait_for_window "$MAIN_TITLE" "$app_pid") || fail "watcher first: no main window"
await_item "watcher first"
# Qt's own icon would come with its tray icon, 250 ms after start-up, or when that is asked
# whether a tray exists; a second passes both.
sleep 1
registered=$(grep '^item ' "$watcher_log")
[ "$(wc -l <<<"$registered")" -eq 1 ] ||
    fail "watcher first: expected our item alone, saw these registered: $registered"
no_tray_icon || fail "watcher first: an XEmbed icon docked beside the registered item"
step "watcher first: item $item alone registered, nothing docked in the XEmbed tray"
quit_over_dbus "watcher first: 退出 over D-Bus"
stop_watcher "watcher first"

start_program # the icon docks in trayer: no watcher yet

# --- A. an XEmbed tray, and a watcher that comes later ----------------------------------------
start_watcher "late watcher"
await_item "late watcher"
step "late watcher: item $item registered after $latency ms"
wait_until "$XSESSION_TIMEOUT" no_tray_icon ||
    fail "late watcher: the XEmbed icon stayed docked beside the registered item (two icons)"

title=$(item_property Title) || fail "item: its Title could not be read"
[ "$title" = "(<'30Quorlin'>,)" ] || fail "item: expected the title 30Quorlin, saw $title"
tooltip=$(item_property ToolTip)
[[ $tooltip == *"'30Quorlin'"* ]] || fail "item: expected the tooltip 30Quorlin, saw $tooltip"
# The entries the keyboard checks count on (TRAY_MENU), in order.
entries=$(menu_entries | cut -d' ' -f2-) || fail "menu: GetLayout failed"
expected=$(for entry in "${TRAY_MENU[@]}"; do echo "${entry:--}"; done)
[ "$entries" = "$expected" ] ||
    fail "menu: expected the entries ${expected//$'\n'/, } in this order; saw: ${entries//$'\n'/, }"
step "item: title, tooltip and menu read over D-Bus"

close_main_window "close with the item"
wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null ||
    fail "close with the item: expected alt+F4 to hide the main window"
# A host's left and middle clicks do nothing; a host that draws no menu of its own asks for ours.
item_call "$ITEM_PATH" org.kde.StatusNotifierItem.Activate 300 200 >/dev/null ||
    fail "left click: Activate failed"
item_call "$ITEM_PATH" org.kde.StatusNotifierItem.SecondaryActivate 300 200 >/dev/null ||
    fail "middle click: SecondaryActivate failed"
item_call "$ITEM_PATH" org.kde.StatusNotifierItem.ContextMenu 300 200 >/dev/null ||
    fail "context menu: ContextMenu failed"
MENU=$(wait_until "$XSESSION_TIMEOUT" popup_menu_of "$app_pid") ||
    fail "context menu: ContextMenu(300, 200) opened no menu"
read -r mx my _ < <(window_geometry "$MENU")
[ "${mx#-}" -le 310 ] && [ "$mx" -ge 290 ] && [ "$my" -ge 190 ] && [ "$my" -le 210 ] ||
    fail "context menu: expected the menu at (300, 200), saw it at ($mx, $my)"
visible_window "$MAIN_TITLE" "$app_pid" >/dev/null &&
    fail "left or middle click: the hidden main window was shown"
xdo key Escape
wait_until "$XSESSION_TIMEOUT" window_gone "$MENU" >/dev/null || fail "context menu: Escape left it open"
step "Activate and SecondaryActivate did nothing; ContextMenu opened the menu at (300, 200)"

menu_click "menu over D-Bus" "显示主窗口"
main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
    fail "menu over D-Bus: \"显示主窗口\" did not show the main window"
check_main_window "$main" "menu over D-Bus"

registrations=$(grep -c '^item ' "$watcher_log")
[ "$registrations" -eq 1 ] ||
    fail "one icon: expected one item registered, saw $registrations: $(grep '^item ' "$watcher_log")"

close_main_window "close before the watcher goes"
wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null || fail "close: the main window stayed"
stop_watcher "watcher gone"
icon=$(wait_until "$XSESSION_TIMEOUT" tray_icon_of "$app_pid") ||
    fail "watcher gone: expected the icon to dock in the XEmbed tray again"
visible_window "$MAIN_TITLE" "$app_pid" >/dev/null &&
    fail "watcher gone: the XEmbed icon is there, yet the hidden main window was shown"
step "watcher gone: the icon docked in the XEmbed tray again ($icon)"
sleep 1 # see smoke.sh: Qt deactivates the program a moment after its last window went
choose_menu_item "XEmbed menu" "显示主窗口"
main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
    fail "XEmbed menu: \"显示主窗口\" did not show the main window"

close_main_window "close before the XEmbed tray goes"
wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null || fail "close: the main window stayed"
for pid in "${XSESSION_PIDS[@]}"; do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = trayer ] && trayer_pid=$pid
done
kill "${trayer_pid:?trayer is not among the session\'s processes}"
wait_until "$XSESSION_TIMEOUT" process_ended "$trayer_pid" || fail "trayer did not end"
gone_ms=$(_xs_now_ms)
main=$(wait_for_window "$MAIN_TITLE" "$app_pid" 5) ||
    fail "XEmbed tray gone: expected the hidden main window to be shown"
step "XEmbed tray gone: main window shown after $(($(_xs_now_ms) - gone_ms)) ms"

# --- B. no XEmbed tray: the watcher is the only way back ----------------------------------------

start_watcher "slow watcher" --export-after 200
await_item "slow watcher"
step "slow watcher (object 200 ms after its name): item registered after $latency ms"
stop_watcher "slow watcher"

latencies=()
for round in 1 2 3 4 5 6 7 8 9 10; do
    start_watcher "watcher $round"
    await_item "watcher $round"
    latencies+=("$latency")
    [ "$round" -eq 10 ] || stop_watcher "watcher $round"
done
read -r median worst < <(printf '%s\n' "${latencies[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { print (v[5] + v[6]) / 2, v[NR] }')
step "item registered after each new watcher: ${latencies[*]} ms (median $median, worst $worst)"

close_main_window "close with the item only"
wait_window_gone "$MAIN_TITLE" "$app_pid" >/dev/null ||
    fail "close with the item only: expected alt+F4 to hide the main window"
# Another window has the focus, as an alert on screen would: it must keep it.
xmessage -geometry +20+600 -title other-window "another program" >/dev/null 2>&1 &
xsession_track $!
other=$(wait_for_window '^other-window$') || fail "host gone: xmessage showed no window"
activate_window "$other" || fail "host gone: the other window could not be focused"
stop_watcher "host gone"
gone_ms=$(_xs_now_ms)
main=$(wait_for_window "$MAIN_TITLE" "$app_pid" 5) ||
    fail "host gone: expected the hidden main window to be shown when the watcher went"
step "host gone: main window shown after $(($(_xs_now_ms) - gone_ms)) ms"
active_window() { timeout 5 xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
sleep 0.3 # a focus change would follow the map
active=$(active_window)
[ -n "$active" ] && [ "$((active))" -eq "$other" ] ||
    fail "host gone: the main window took the focus from the window that had it (active: $active)"
check_main_window "$main" "host gone"

close_main_window "close with no notification area"
box=$(wait_for_window "$QUESTION_TITLE" "$app_pid") ||
    fail "close with no notification area: expected the exit question"
activate_window "$box" || fail "close with no notification area: the question could not be focused"
xdo key Escape
wait_window_gone "$QUESTION_TITLE" "$app_pid" >/dev/null || fail "the question box stayed open"
wait_until "$XSESSION_TIMEOUT" window_minimised "$main" ||
    fail "close with no notification area: answered No, the main window was not minimised"
require_running "close with no notification area, answered No"
step "no notification area: close asked to exit; No minimised the window"

start_watcher "host back"
await_item "host back"
step "host back: item registered again after $latency ms"
quit_over_dbus "退出 over D-Bus"

echo "PASS: e2e tray host check of $app ($(($(_xs_now_ms) - started_ms)) ms;" \
    "item latency after a new watcher: median $median ms, worst $worst ms of 10)"
