#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes what a release hands to users: the Debian package, the Windows installer, the Windows
# portable zip, and SHA256SUMS over the three, in dist/.
#
# The sources are the tracked files as they are in the working tree (uncommitted changes
# included), exported into a work folder of this script's own: no build folder, untracked file
# or cache of the developer's gets in. Every date in the packages is the last commit's
# (SOURCE_DATE_EPOCH) and no path of the work folder is compiled in, so the same sources give
# the same files wherever they are built.
#
#   scripts/release.sh [DIST_DIR [WORK_DIR]]   (default: dist/ and build-dist/ in the tree)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"

fail() {
    echo "release: $*" >&2
    exit 1
}

dist=$(realpath -m "${1:-$root/dist}")
work=$(realpath -m "${2:-$root/build-dist}")
# Both folders are emptied first, so each must be new, empty or an earlier run's: a mistyped
# argument must not cost a folder of the user's.
work_mark=.quorlin-release-work
is_earlier_run() {
    local folder=$1 stray
    [ -e "$folder" ] || return 0
    case $root/ in "$folder"/*) return 1 ;; esac
    if [ "$folder" = "$work" ]; then
        stray=$(find "$folder" -mindepth 1 -maxdepth 1 ! -name "$work_mark" -print -quit)
        [ -z "$stray" ] || [ -e "$folder/$work_mark" ]
    else
        stray=$(find "$folder" -mindepth 1 -maxdepth 1 ! -name SHA256SUMS ! -name 'quorlin[-_]*' -print -quit)
        [ -z "$stray" ]
    fi
}
for folder in "$dist" "$work"; do
    is_earlier_run "$folder" || fail "$folder holds more than an earlier release's files; name a new folder"
done

ensure_packages "${BUILD_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"
# cpack gives the .deb's folders, and its own members, the modes the build made them with: a
# group-writable umask would make another package.
umask 022
git -C "$root" rev-parse --verify -q HEAD >/dev/null ||
    fail "$root is not a git checkout with a commit: the release's sources and date come from git"

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
# A commit of the working tree's tracked files, made without touching the tree, the index or
# any ref; none when nothing is changed.
snapshot=$(git -C "$root" stash create)
[ -z "$snapshot" ] || echo "release: uncommitted changes to tracked files are part of this build"

rm -rf "$work" "$dist"
mkdir -p "$work/src" "$dist"
touch "$work/$work_mark"
git -C "$root" archive "${snapshot:-HEAD}" | tar -x -C "$work/src"
cd "$work/src"
jobs=$(nproc)

echo "== the Debian package"
cmake --preset release
cmake --build --preset release -j "$jobs"
cpack --config build-release/CPackConfig.cmake -G DEB -B "$work/deb"
cp "$work"/deb/*.deb "$dist/"

echo "== the Windows installer and portable zip"
cmake --preset windows-dist
cmake --build --preset windows-dist -j "$jobs"
cp build-windows-dist/quorlin-*-windows-setup.exe build-windows-dist/quorlin-*-windows-portable.zip \
    "$dist/"

cd "$dist"
LC_ALL=C sha256sum -- * >SHA256SUMS
echo "== release files in $dist"
ls -l --time-style=+ -- *
