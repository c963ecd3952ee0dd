#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: built with cpack, its control fields and file list read with dpkg-deb,
# then unpacked with dpkg -x (nothing is installed on this machine) and started from there.
#
# Usage: check-deb.sh CPACK|--deb=FILE BUILD_DIR EXPORT_ICON SOUND_MP3 ICON_SIZE...
# With --deb, the checks read a package already made from BUILD_DIR, such as a release's.
set -euo pipefail
[ $# -ge 5 ] || {
    echo "usage: $0 CPACK|--deb=FILE BUILD_DIR EXPORT_ICON SOUND_MP3 ICON_SIZE..." >&2
    exit 2
}
cpack=$1 build=$2 export_icon=$3 sound=$4
shift 4
# shellcheck source=check-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/check-lib.sh"
need_command strace strace
need_command desktop-file-validate desktop-file-utils
need_command dpkg-shlibdeps dpkg-dev
need_command appstreamcli appstream
need_command lintian lintian
need_command readelf binutils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_deb() {
    # cpack's staging tree goes under -B too, away from the build directory.
    "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    debs=("$work"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} .deb files"
    [ -f "${debs[0]}" ] || fail "cpack made no .deb file"
    deb=${debs[0]}
}
case $cpack in
--deb=*)
    deb=${cpack#--deb=}
    [ -f "$deb" ] || fail "no package at $deb"
    ;;
*) make_deb ;;
esac

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    [ "$(field "$1")" = "$2" ] || fail "$1: '$(field "$1")', expected '$2'"
}
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
expect_field Package quorlin
expect_field Version "$project_version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Section utils
expect_field Maintainer "Quorlin developers <dev@quorlin.invalid>"
# The short description is the project's, and the long one follows it without repeating it.
summary=$(sed -n 's/^CMAKE_PROJECT_DESCRIPTION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$(field Description | head -n 1)" = "$summary" ] ||
    fail "Description starts '$(field Description | head -n 1)', expected '$summary'"
[ "$(field Description | sed -n '2p' | sed 's/^ *//')" != "$summary" ] ||
    fail "the long description repeats the short one"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"

# One relation a line, each an alternative list such as "a (>= 1) | b".
relations() { field "$1" | tr ',' '\n' | sed 's/^ *//; s/ *$//'; }
depends=$(relations Depends)
for package in libqt6widgets6 libqt6gui6 libsdl2-2.0-0 libpulse0 libmpg123-0 qt6-qpa-plugins; do
    grep -Eq "^$package( \(|$)" <<<"$depends" ||
        fail "Depends lacks $package: $(field Depends)"
done
grep -qx 'fonts-wqy-microhei | fonts-noto-cjk' <<<"$depends" ||
    fail "Depends lacks a Chinese font: $(field Depends)"
relations Recommends | grep -qx qt6-translations-l10n ||
    fail "Recommends lacks qt6-translations-l10n: $(field Recommends)"

# Files owned by root, the program executable, the launcher a relative link.
dpkg-deb --contents "$deb" >"$work/contents"
listing() { grep -E " \./usr/$1( |$)" "$work/contents" || fail "the package has no /usr/$1"; }
[ -z "$(awk '$2 != "root/root"' "$work/contents")" ] || fail "files not owned by root/root"
listing libexec/quorlin/quorlin | grep -q '^-rwxr-xr-x ' || fail "the program is not mode 755"
listing libexec/quorlin/sound.mp3 | grep -q '^-rw-r--r-- ' || fail "sound.mp3 is not mode 644"
listing bin/quorlin | grep -q '^l.* -> \.\./libexec/quorlin/quorlin$' ||
    fail "the launcher is not a link to ../libexec/quorlin/quorlin"

# Debian's own checker, with its informational tags shown: any error or warning fails.
lintian_status=0
lintian --display-info --fail-on error,warning --color never "$deb" >"$work/lintian.log" 2>&1 ||
    lintian_status=$?
echo "lintian $(basename "$deb") (status $lintian_status):"
grep -v '^running with root' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"

# The package's program is stripped, while the build keeps its debug information.
dpkg -x "$deb" "$work/root"
sections() { readelf -S --wide "$1" | awk '$2 ~ /^\./ { print $2 } $3 ~ /^\./ { print $3 }'; }
sections "$work/root/usr/libexec/quorlin/quorlin" >"$work/sections"
! grep -Ex '\.(symtab|debug_info)' "$work/sections" || fail "the packaged program is not stripped"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case $build_type in
Debug | RelWithDebInfo)
    sections "${QUORLIN_BUILT_PROGRAM:?}" >"$work/built-sections"
    grep -qx '\.debug_info' "$work/built-sections" ||
        fail "the $build_type build's program $QUORLIN_BUILT_PROGRAM lost its debug information"
    ;;
esac

# A native package: the changelog's latest entry is the package's version.
zcat "$work/root/usr/share/doc/quorlin/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$project_version" ] ||
    fail "the changelog's latest version is not $project_version"
stray=$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$stray" ] || fail "the package installs outside /usr: $stray"
check_tree "$work/root/usr" "$export_icon" "$sound" "$@"
check_runs "$work/root/usr/bin/quorlin" "$work"

echo "Debian package $(basename "$deb"): OK"
echo "Depends: $(field Depends)"
