#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end check of start-up with a reminder sound that cannot be played: for each kind of bad
# "sound.mp3" beside the executable, and for a good one on a computer without sound output,
# exactly one error report comes up before the main window, Enter closes it, and the program then
# starts as usual, tray icon and all. Without sound output the libraries print nothing.
#
# Usage: bad_sound.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=bad_sound
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"
built=$app

readonly REPORT_TITLE='^30Quorlin$'
good_sound=$(dirname "$built")/sound.mp3

# make_sound KIND FOLDER: puts a bad sound.mp3 of that kind into FOLDER.
make_sound() {
    local file=$2/sound.mp3
    case $1 in
    missing) ;;
    empty) : >"$file" ;;
    text) echo "这不是声音 / not a sound" >"$file" ;;
    random) # the same bytes every run
        LC_ALL=C awk 'BEGIN { srand(7); for (i = 0; i < 20000; i++) printf "%c", int(rand() * 256) }' >"$file" ;;
    truncated) head -c 300 "$good_sound" >"$file" ;;
    directory) mkdir "$file" ;;
    no-output) cp "$good_sound" "$file" ;;
    esac
}

# The report is modal: while it is open no other window of the program may show.
only_the_report() {
    local windows
    windows=$(windows_of "$app_pid" | while read -r win; do
        [ "$(xdo getwindowname "$win")" = 30Quorlin ] && ! tray_windows | grep -qx "$win" &&
            echo "$win"
    done)
    [ -n "$windows" ] && ! visible_window "$MAIN_TITLE" "$app_pid" >/dev/null
}

start_session
for kind in missing empty text random truncated directory no-output; do
    folder=$XSESSION_DIR/$kind
    mkdir "$folder"
    cp "$built" "$folder/quorlin"
    make_sound "$kind" "$folder"
    app=$folder/quorlin

    app_log=$folder/app.log
    if [ "$kind" = no-output ]; then
        # SDL's ALSA driver on a device that does not exist fails as on a computer without a
        # sound card, and ALSA would print why.
        SDL_AUDIODRIVER=alsa AUDIODEV=quorlin_no_such_device "$app" >"$app_log" 2>&1 &
    else
        "$app" >"$app_log" 2>&1 &
    fi
    launched_pid=$!
    app_pid=$launched_pid
    xsession_track "$app_pid"

    report=$(wait_for_window "$REPORT_TITLE" "$app_pid") ||
        fail "$kind sound: expected an error report at start-up; none came"
    only_the_report || fail "$kind sound: the main window showed while the error report was open"
    activate_window "$report"
    xdo key Return
    main=$(wait_for_window "$MAIN_TITLE" "$app_pid") ||
        fail "$kind sound: the main window did not show after the error report was closed"
    wait_until "$XSESSION_TIMEOUT" tray_icon_of "$app_pid" >/dev/null ||
        fail "$kind sound: the tray icon did not dock"
    require_no_error_box "$kind sound, after the report"
    kill -TERM "$app_pid"
    wait_until "$XSESSION_TIMEOUT" process_ended "$app_pid" || fail "$kind sound: SIGTERM did not end it"
    if [ "$kind" = no-output ] && grep -q "ALSA" "$app_log"; then
        fail "no output: the sound libraries printed to stderr: $(grep ALSA "$app_log" | head -3)"
    fi
    step "$kind sound: one report, then the program started"
done

echo "PASS: e2e start-up with bad sounds ($(( $(_xs_now_ms) - started_ms )) ms)"
