#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Windows edition under Wine as a user would, without administrator rights: the
# installer puts the program, its sound, the licence and an uninstaller into the user's programs
# folder, adds a Start-menu entry and an entry under "Apps"; the program starts from that entry;
# the uninstaller refuses while the program runs, then removes every trace. The portable .zip holds
# the program, its sound and the licence in one folder.
# Usage: check-installer.sh SETUP_EXE PORTABLE_ZIP WINDOW_INSPECTOR_EXE
# Uses the caller's WINEPREFIX, or a throw-away one of its own.
set -euo pipefail
setup=$1
portable=$2
inspector=$3

# shellcheck source=../../tests/windows/wine_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/windows/wine_session.sh"

echo "== the portable zip"
listing=$(cmake -E tar tf "$portable" | sort | tr '\n' ' ')
[ "$listing" = "Quorlin/LICENSE.txt Quorlin/quorlin.exe Quorlin/sound.mp3 " ] ||
    fail "the zip holds: $listing"
echo "holds: $listing"

# Read through files: a Wine server started by a call keeps a pipe open for as long as it runs.
wine_out() { wine "$@" </dev/null >"$scratch/out" 2>>"$scratch/wine.log" || return $?; tr -d '\r' <"$scratch/out"; }

start_xvfb

echo "== silent install"
wine_out "$setup" /S || fail "the installer ended with status $?"
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
install_dir=$user_dir/AppData/Local/Programs/Quorlin
shortcut=$user_dir/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Quorlin\ 定时提醒.lnk
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorlin'
for file in quorlin.exe sound.mp3 LICENSE.txt uninstall.exe; do
    [ -f "$install_dir/$file" ] || fail "not installed: $install_dir/$file"
done
cmp -s "$install_dir/sound.mp3" "$(dirname "$setup")/sound.mp3" || fail "sound.mp3 differs"
[ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
# reg prints in the console's code page, where the name's Chinese may not survive.
wine_out reg query "$uninstall_key" /v UninstallString | grep -qF 'Quorlin\uninstall.exe' ||
    fail "no uninstall entry under $uninstall_key"
echo "installed into the user's programs folder, with a Start-menu entry and an uninstall entry"

echo "== started from the Start menu"
wine start /unix "$shortcut" </dev/null >/dev/null 2>&1
title=$(wine_out "$inspector" title) || true
[ "$title" = "100Quorlin V9" ] || fail "the installed program's main window did not come: \"$title\""
echo "main window: $title"

echo "== uninstall while the program runs"
# Run in place (_?=), the uninstaller ends only when done, and its status says what it did:
# 2 is a stop of its own.
status=0
wine_out "$install_dir/uninstall.exe" /S "_?=C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Quorlin" ||
    status=$?
[ "$status" -eq 2 ] || fail "the uninstaller ended with status $status, not refusing (2)"
[ -f "$install_dir/quorlin.exe" ] || fail "the uninstaller removed the program while it ran"
echo "refused: the program is still installed"

question=$(wine_out "$inspector" quit) || true
[ -n "$question" ] || fail "the program could not be ended through its tray menu"
timeout 30 wineserver -w || fail "the program still ran 30 s after its exit"

echo "== uninstall"
wine_out "$install_dir/uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The uninstaller copies itself away and removes the folder from there.
for _ in $(seq 300); do [ -e "$install_dir" ] || break; sleep 0.1; done
[ ! -e "$install_dir" ] || fail "left behind: $(ls -A "$install_dir" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is left behind"
if wine_out reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstall entry is left behind"; fi
timeout 30 wineserver -w || fail "Wine processes still ran 30 s after the uninstall"
echo "removed: program folder, Start-menu entry and uninstall entry"
