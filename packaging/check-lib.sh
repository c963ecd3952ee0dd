# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Checks shared by check-install.sh and check-deb.sh; sourced, not run.
#
# Needs: strace, desktop-file-validate (desktop-file-utils), appstreamcli (appstream), and the
# export_icon tool built next to the program (its --check mode decodes a PNG and checks its size).

# The reverse-DNS name of the menu entry and of the AppStream data.
app_id=invalid.quorlin.Quorlin

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_command() {
    command -v "$1" >/dev/null || fail "$1 is not installed (Debian package $2)"
}

# check_tree PREFIX_DIR EXPORT_ICON SOUND SIZE...
# The installed tree under one prefix: the program and its sound in one directory, a launcher
# in bin/ that resolves to the program through a relative link, a valid desktop entry whose
# Exec and Icon point at what was installed, and the theme icon at every size.
check_tree() {
    local prefix=$1 export_icon=$2 sound=$3
    shift 3
    local program=$prefix/libexec/quorlin/quorlin
    local launcher=$prefix/bin/quorlin
    local desktop=$prefix/share/applications/$app_id.desktop

    [ -f "$program" ] || fail "no program at $program"
    [ -x "$program" ] || fail "$program is not executable"
    [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ] ||
        fail "$program is not an ELF executable"
    [ -f "$prefix/libexec/quorlin/sound.mp3" ] || fail "no sound.mp3 beside $program"
    cmp -s "$sound" "$prefix/libexec/quorlin/sound.mp3" ||
        fail "the installed sound.mp3 differs from $sound"

    [ -L "$launcher" ] || fail "$launcher is not a symlink"
    local target
    target=$(readlink "$launcher")
    case $target in
    /*) fail "$launcher -> $target is absolute: the tree would not survive DESTDIR or a move" ;;
    esac
    [ "$(readlink -f "$launcher")" = "$(readlink -f "$program")" ] ||
        fail "$launcher -> $target does not lead to $program"

    [ -f "$desktop" ] || fail "no desktop entry at $desktop"
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    local exec icon categories
    exec=$(sed -n 's/^Exec=//p' "$desktop")
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    categories=$(sed -n 's/^Categories=//p' "$desktop")
    [ -x "$prefix/bin/${exec%% *}" ] || fail "Exec=$exec names no program in $prefix/bin"
    [ "$icon" = quorlin ] || fail "Icon=$icon, expected quorlin"
    local category
    for category in Utility Clock; do
        case ";$categories" in *";$category;"*) ;; *) fail "Categories=$categories lacks $category" ;; esac
    done
    grep -q '^Name\[zh_CN\]=.' "$desktop" || fail "the desktop entry has no Name[zh_CN]"

    check_docs "$prefix"

    local size png
    [ $# -gt 0 ] || fail "no icon sizes given"
    for size in "$@"; do
        png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
        [ -f "$png" ] || fail "no $size px icon at $png"
        "$export_icon" --check "$png" "$size" || fail "bad $size px icon $png"
    done

    # Nothing else: no libraries, headers or test programs slipped into the install.
    local stray
    stray=$(find "$prefix" ! -type d -printf '%P\n' |
        grep -Ev '^(bin/quorlin|libexec/quorlin/(quorlin|sound\.mp3)|share/.*)$' || true)
    [ -z "$stray" ] || fail "unexpected files installed under $prefix: $stray"
}

# check_docs PREFIX_DIR
# What a software centre, man and Debian's tools read: AppStream data that names the desktop
# entry and validates without the network, the manual page, the copyright and the changelog.
check_docs() {
    local prefix=$1
    need_command appstreamcli appstream
    need_command man man-db
    local metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
    [ -f "$metainfo" ] || fail "no AppStream data at $metainfo"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "$metainfo does not name the desktop entry $app_id.desktop"
    # validate-tree also checks the desktop entry that the data names.
    local validation
    validation=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || {
        echo "$validation" >&2
        fail "appstreamcli validate-tree rejects $prefix"
    }
    echo "$validation"

    local page=$prefix/share/man/man1/quorlin.1.gz
    [ -f "$page" ] || fail "no manual page at $page"
    # man's own check, as lintian runs it: any groff warning fails.
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
    [ -f "$prefix/share/doc/quorlin/copyright" ] || fail "no copyright file"
    [ -f "$prefix/share/doc/quorlin/changelog.gz" ] || fail "no changelog.gz"
}

# check_runs LAUNCHER WORK_DIR
# Starts the installed program through its launcher without a display or a sound card and
# checks that it finds sound.mp3 beside the program it resolves to, keeps running, and ends
# on SIGTERM. A missing or unreadable sound does not end the program (it shows an error box,
# invisible offscreen), so strace tells whether the file was opened.
check_runs() {
    local launcher=$1 work=$2
    local program_dir trace=$work/trace.log output=$work/output.log pid_file=$work/pid
    program_dir=$(dirname "$(readlink -f "$launcher")")
    mkdir -m 700 "$work/runtime"

    # The shell writes its pid and becomes the program, so the traced pid is the program's.
    # shellcheck disable=SC2016 # $$, $1 and $2 are the inner shell's
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LANG=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime \
        strace -ff -qq -e trace=openat,newfstatat,statx -o "$trace" \
        sh -c 'echo $$ >"$1" && exec "$2"' sh "$pid_file" "$launcher" >"$output" 2>&1 &
    local strace_pid=$!
    # One file per thread (-ff): the sound is opened on a thread of its own, and a shared file
    # would split its open into an "unfinished" and a "resumed" line. Read through grep without
    # -q: under pipefail, cat killed by a closed pipe would fail the pipeline.
    sound_lines() { cat "$trace".* 2>/dev/null | grep 'sound\.mp3'; }

    # The sound is opened while the windows are built; under the sanitizers that is slow.
    local waited=0
    until sound_lines >/dev/null; do
        if ! kill -0 "$strace_pid" 2>/dev/null; then
            local early=0
            wait "$strace_pid" || early=$?
            cat "$output" >&2
            fail "the program ended (status $early) before it looked for its sound"
        fi
        [ "$waited" -lt 300 ] || {
            kill -KILL "$strace_pid"
            fail "the program did not look for sound.mp3 within 30 s"
        }
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 2

    local pid status=0
    pid=$(cat "$pid_file")
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        wait "$strace_pid" || status=$?
    else
        wait "$strace_pid" || status=$?
        cat "$output" >&2
        fail "the program ended by itself with status $status within 2 s"
    fi
    # strace ends the way the program did: 128 + 15 means SIGTERM ended it.
    [ "$status" -eq 143 ] || {
        cat "$output" >&2
        fail "the program ended with status $status on SIGTERM, expected 143"
    }

    local opens
    opens=$(sound_lines || true)
    grep -q "\"$program_dir/sound.mp3\", O_RDONLY[^)]*) = [0-9]" <<<"$opens" || {
        echo "$opens" >&2
        fail "the program did not open $program_dir/sound.mp3"
    }
    if grep -q ' = -1 ' <<<"$opens"; then
        echo "$opens" >&2
        fail "the program failed to find or open a sound.mp3"
    fi
    if grep -Eq 'Sanitizer|runtime error|Could not load|failed to start|error while loading' \
        "$output"; then
        cat "$output" >&2
        fail "the program reported an error"
    fi
}
