#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs scripts/release.sh and checks what it made: dist/ holds the .deb, the Windows installer,
# the portable zip and SHA256SUMS, and nothing else; the sums verify; the .deb passes the same
# checks as the one the build makes; the installer and the zip hold the program just built, its
# sound and the licence. Then the release is made again from another folder, at another time,
# with another time zone and umask, and every file must come out the same, byte for byte.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages "${RELEASE_CHECK_PACKAGES[@]}"
# shellcheck source-path=SCRIPTDIR source=../packaging/check-lib.sh
source "$root/packaging/check-lib.sh"

dist=$root/dist
work=$root/build-dist
started=$SECONDS
"$root/scripts/release.sh" "$dist" "$work"

src=$work/src
linux_build=$src/build-release
windows_build=$src/build-windows-dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$linux_build/CMakeCache.txt")
deb=quorlin_${version}_$(dpkg --print-architecture).deb
setup=quorlin-$version-windows-setup.exe
portable=quorlin-$version-windows-portable.zip

echo "== what dist/ holds"
expected=$(printf '%s\n' SHA256SUMS "$deb" "$portable" "$setup" | LC_ALL=C sort)
holds=$(find "$dist" -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
[ "$holds" = "$expected" ] || fail "dist/ holds: $(tr '\n' ' ' <<<"$holds"), expected: $(tr '\n' ' ' <<<"$expected")"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$(grep -vx SHA256SUMS <<<"$expected")" ] ||
    fail "SHA256SUMS does not list exactly the three packages: $(cat "$dist/SHA256SUMS")"
(cd "$dist" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not verify"

echo "== the Debian package"
read -ra icon_sizes < <(sed -n 's/^set(QUORLIN_ICON_SIZES \(.*\))$/\1/p' "$src/packaging/CMakeLists.txt")
"$src/packaging/check-deb.sh" --deb="$dist/$deb" "$linux_build" \
    "$linux_build/packaging/quorlin_export_icon" "$src/assets/sound.mp3" "${icon_sizes[@]}"

echo "== the Windows installer and portable zip"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
7zz x -bd -y -o"$scratch/setup" "$dist/$setup" >"$scratch/7z.log" || {
    cat "$scratch/7z.log" >&2
    fail "7-Zip cannot unpack $setup"
}
python3 -m zipfile -e "$dist/$portable" "$scratch/zip"
zip_listing=$(cd "$scratch/zip" && find . -type f -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$zip_listing" = "Quorlin/LICENSE.txt Quorlin/quorlin.exe Quorlin/sound.mp3 " ] ||
    fail "$portable holds: $zip_listing"
for file in quorlin.exe sound.mp3 LICENSE.txt uninstall.exe; do
    [ -f "$scratch/setup/$file" ] || fail "$setup installs no $file"
done
for unpacked in "$scratch/setup" "$scratch/zip/Quorlin"; do
    cmp "$windows_build/quorlin.exe" "$unpacked/quorlin.exe" || fail "$unpacked: not the program built"
    cmp "$src/assets/sound.mp3" "$unpacked/sound.mp3" || fail "$unpacked: not the program's sound"
    cmp "$src/LICENSE" "$unpacked/LICENSE.txt" || fail "$unpacked: not the licence"
done
program=$scratch/zip/Quorlin/quorlin.exe
format=$(objdump -f "$program" | sed -n 's/.*file format //p')
[ "$format" = pei-x86-64 ] || fail "quorlin.exe is not a 64-bit Windows program: $format"
# A link time in the header would make every build differ.
link_time=$(TZ=UTC objdump -p "$program" | sed -n 's/^Time\/Date[[:space:]]*//p')
[ "$link_time" = "Thu Jan  1 00:00:00 1970" ] || fail "quorlin.exe carries a link time: $link_time"
echo "both hold quorlin.exe, sound.mp3 and LICENSE.txt; the installer its uninstall.exe"

echo "== the same release again, from another folder"
again=$scratch/another/checkout/of-the-tree
# Later, too, in another time zone and with another umask: a time stamp of the build, or a mode
# or date taken from the builder, would show.
sleep 1
(umask 002 && TZ=Asia/Shanghai "$root/scripts/release.sh" "$again/dist" "$again/work") \
    >"$scratch/again.log" 2>&1 || {
    cat "$scratch/again.log" >&2
    fail "the second release failed"
}
differing=()
for file in "$dist"/*; do
    cmp -s "$file" "$again/dist/${file##*/}" || differing+=("${file##*/}")
done
[ ${#differing[@]} -eq 0 ] || fail "not reproducible: ${differing[*]} differ between $dist and $again/dist"
echo "every file is the same byte for byte"
echo "== release checked in $((SECONDS - started)) s"
