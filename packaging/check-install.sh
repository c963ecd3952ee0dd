#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` lays out a working program: into a staging DESTDIR with prefix /usr, as a
# distribution would, and into a private prefix, as `--prefix ~/.local` would. The staged
# program is then started from its launcher.
#
# Usage: check-install.sh CMAKE BUILD_DIR EXPORT_ICON SOUND_MP3 ICON_SIZE...
set -euo pipefail
[ $# -ge 5 ] || {
    echo "usage: $0 CMAKE BUILD_DIR EXPORT_ICON SOUND_MP3 ICON_SIZE..." >&2
    exit 2
}
cmake=$1 build=$2 export_icon=$3 sound=$4
shift 4
# shellcheck source=check-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check-lib.sh"
need_command strace strace
need_command desktop-file-validate desktop-file-utils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install into DESTDIR failed"; }
stray=$(cd "$work/stage" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$stray" ] || fail "installed outside the prefix /usr: $stray"
check_tree "$work/stage/usr" "$export_icon" "$sound" "$@"
check_runs "$work/stage/usr/bin/quorlin" "$work"

# The launcher link is made at install time, so it must follow a prefix given only then.
"$cmake" --install "$build" --prefix "$work/home/.local" >"$work/install-local.log" ||
    { cat "$work/install-local.log" >&2; fail "cmake --install --prefix failed"; }
check_tree "$work/home/.local" "$export_icon" "$sound" "$@"

echo "installed layout and start-up: OK"
