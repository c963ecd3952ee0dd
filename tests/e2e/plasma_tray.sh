#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end check of the tray icon in a KDE Plasma panel: plasmashell shows StatusNotifierItems
# registered with kded's watcher, and kded (with its watcher) outlives plasmashell. On openbox,
# on a private session bus:
#   1. the item registers with kded's watcher and its icon is drawn in the panel; the menu it
#      exports is the panel's menu: a right click and "显示主窗口" show the hidden main window;
#   2. plasmashell ends while the main window is hidden: nothing shows the icon any more, though
#      kded's watcher stays, so the main window comes back, centred;
#   3. plasmashell starts again: the item is registered again, its icon is drawn, and a close
#      hides the main window once more.
# The icon is found on screen by its red dial in the panel's strip at the bottom of the screen.
#
# Each time the main window comes back it is centred within CLOSE_CENTRE px. XSESSION_DESKTOP
# picks the window manager: openbox without a tray by default, or kwin, as in Plasma.
#
# Usage: plasma_tray.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=plasma_tray
XSESSION_DESKTOP=${XSESSION_DESKTOP:-openbox-notray}
E2E_DEADLINE=${E2E_DEADLINE:-240}
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"

for tool in kded5 plasmashell import convert; do
    command -v "$tool" >/dev/null || {
        echo "missing tool: $tool (Debian packages kded5, plasma-desktop, imagemagick)" >&2
        exit 2
    }
done

# plasmashell draws its first panel with software OpenGL on Xvfb, which takes several seconds
# on a busy machine.
readonly PANEL_TIMEOUT=90
# Plasma's default panel: a strip at the bottom of the screen, its task manager on the left (where
# the program's window shows the same icon) and its notification area on the right.
readonly PANEL_STRIP=60 TRAY_FROM_PERCENT=65
# ImageMagick: 1 where a pixel is strongly red, as the clock icon's dial (the panel's own icons
# are grey and blue).
readonly RED_PIXELS='r > 0.55 && g < 0.3 && b < 0.3 ? 1 : 0'
plasmashell_pid=
readonly CLOSE_CENTRE=2 # pixels

start_panel() {
    # --no-respawn: plasmashell would otherwise restart itself when the check ends it.
    QT_QPA_PLATFORM=xcb plasmashell --no-respawn >"$XSESSION_DIR/plasmashell.$1.log" 2>&1 &
    plasmashell_pid=$!
    xsession_track "$plasmashell_pid"
    wait_until "$PANEL_TIMEOUT" host_name >/dev/null ||
        fail "$1: plasmashell took no StatusNotifierHost name within ${PANEL_TIMEOUT} s"
}

host_name() {
    _xs_bus_call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames |
        grep -o 'org\.kde\.StatusNotifierHost-[0-9]*'
}

# tray_area: "W H X Y" of the panel's notification area on the screen.
tray_area() {
    local sw sh left
    read -r sw sh < <(screen_size)
    left=$((sw * TRAY_FROM_PERCENT / 100))
    echo "$((sw - left)) $PANEL_STRIP $left $((sh - PANEL_STRIP))"
}

# red_in_panel: the number of red pixels in the notification area.
red_in_panel() {
    local w h x y shot=$XSESSION_DIR/panel.png
    read -r w h x y < <(tray_area)
    import -window root -crop "${w}x${h}+${x}+${y}" "$shot" 2>/dev/null || return 1
    convert "$shot" -fx "$RED_PIXELS" -format '%[fx:round(mean*w*h)]' info:
}
icon_drawn() { [ "$(red_in_panel)" -ge 20 ]; }

# icon_centre: the centre of the red pixels of the last red_in_panel, as "X Y" on the screen.
icon_centre() {
    local w h x y
    read -r w h x y < <(tray_area)
    convert "$XSESSION_DIR/panel.png" -fx "$RED_PIXELS" txt:- |
        awk -v left="$x" -v top="$y" -F'[,: ]+' '/#FFFFFF/ { x += $1; y += $2; n++ }
            END { if (n) printf "%d %d\n", left + x / n, top + y / n }'
}

registered_and_drawn() {
    wait_until "$XSESSION_TIMEOUT" status_notifier_registered "$app_pid" ||
        fail "$1: the item is not registered with kded's watcher"
    wait_until 20 icon_drawn ||
        fail "$1: the item is registered, but no icon was drawn in the panel within 20 s" \
            "(red pixels: $(red_in_panel))"
    step "$1: item registered, icon drawn in the panel"
}

# click_close_button STEP: clicks the close button at the right end of the main window's title
# bar (Breeze draws it as wide as the title bar is high, at the frame's edge).
click_close_button() {
    local x y w h top
    activate_window "$main" || fail "$1: the main window (window $main) could not be focused"
    read -r x y w h < <(frame_rect "$main")
    read -r _ _ top _ < <(frame_extents "$main")
    xdo mousemove --sync $((x + w - top / 2)) $((y + top / 2)) click 1
    xdo mousemove --sync 5 5
}

# centred_closely STEP: the main window's frame is centred on the screen within CLOSE_CENTRE px.
centred_closely() {
    local sw sh dx dy
    read -r sw sh < <(screen_size)
    _close() {
        local dx dy
        read -r dx dy < <(frame_off_centre "$main" 0 0 "$sw" "$sh") &&
            [ "${dx#-}" -le $((2 * CLOSE_CENTRE)) ] && [ "${dy#-}" -le $((2 * CLOSE_CENTRE)) ]
    }
    wait_until 2 _close >/dev/null ||
        fail "$1: the main window's frame ($(frame_rect "$main")) is more than $CLOSE_CENTRE px" \
            "off the screen's centre"
    read -r dx dy < <(frame_off_centre "$main" 0 0 "$sw" "$sh")
    step "$1: the main window centred within $CLOSE_CENTRE px (off by $((dx / 2)), $((dy / 2)))"
}

# close_main STEP: closes the main window and expects it hidden (a tray is there). On kwin the
# frame's close button is clicked, as its user does with the mouse: kwin takes alt+F4 only once
# its global shortcuts are set up, which was later than the first close here in 2 runs of 8.
close_main() {
    if [ "$XSESSION_DESKTOP" = kwin ]; then
        click_close_button "$1"
    else
        close_main_window "$1"
    fi
    wait_until "$XSESSION_TIMEOUT" window_gone "$main" >/dev/null ||
        fail "$1: with the icon in the panel, a close left the main window on screen"
}

start_session
kded5 >"$XSESSION_DIR/kded5.log" 2>&1 &
xsession_track $!
wait_until "$XSESSION_TIMEOUT" _xs_bus_call org.kde.kded5 /kded org.kde.kded5.loadedModules \
    >/dev/null || fail "set-up: kded5 did not come on the bus"
# In a full Plasma session the session manager loads the watcher; here it is asked for.
_xs_bus_call org.kde.kded5 /kded org.kde.kded5.loadModule string:statusnotifierwatcher |
    grep -q 'boolean true' || fail "set-up: kded5 did not load its StatusNotifierItem watcher"
start_panel "set-up"
step "plasmashell up ($(host_name))"
icon_drawn && fail "set-up: red pixels in the panel before the program started"

# 1.
start_program
registered_and_drawn "start-up"
close_main "1. close"
icon_drawn || fail "1. close: the icon is no longer drawn in the panel"
read -r x y < <(icon_centre)
[ -n "${y:-}" ] || fail "1. menu: the icon's place in the panel was not found"
xdo mousemove --sync "$x" "$y" click 3
menu=$(wait_until "$XSESSION_TIMEOUT" popup_menu_of "$plasmashell_pid") ||
    fail "1. menu: a right click on the icon at ($x, $y) opened no menu"
step "1. right click on the icon at ($x, $y): menu $menu"
# The menu opens under the pointer: away with it, so that hovering cannot pick an entry.
xdo mousemove --sync 5 5
xdo key Down Return # "显示主窗口", the first entry
main=$(wait_until "$XSESSION_TIMEOUT" visible_window "$MAIN_TITLE" "$app_pid") ||
    fail "1. menu: \"显示主窗口\" from the panel's menu did not show the main window"
wait_main_centred "1. menu"
centred_closely "1. menu"
step "1. menu: \"显示主窗口\" showed the main window, centred"
close_main "1. close again"

# 2.
kill "$plasmashell_pid"
wait "$plasmashell_pid" 2>/dev/null
_xs_bus_call org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered >/dev/null ||
    fail "2. panel gone: kded's watcher left the bus too; the case is not the one checked"
main=$(wait_until "$XSESSION_TIMEOUT" visible_window "$MAIN_TITLE" "$app_pid") ||
    fail "2. panel gone: the hidden main window did not come back; nothing shows the icon"
wait_main_centred "2. panel gone"
centred_closely "2. panel gone"
require_running "2. panel gone"
step "2. panel gone: the main window came back, centred"

# 3.
start_panel "3. panel back"
registered_and_drawn "3. panel back"
close_main "3. close"
require_running "3. close"
require_no_error_box "end"
step "pass"
