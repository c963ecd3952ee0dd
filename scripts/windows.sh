#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows edition on Debian with MinGW-w64 into build-windows/ (the preset windows) and
# runs its tests under Wine, in a throw-away Wine prefix that goes, with its server, when the
# script ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages "${WINDOWS_PACKAGES[@]}"

build=$root/build-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)

echo "== GoogleTest for Windows"
# Debian ships GoogleTest as source; it is built once with the same toolchain and installed into
# the build tree, where the project finds it.
gtest_install=$build/googletest-install
if [ ! -f "$gtest_install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$gtest_install"
    cmake --build "$build/googletest" -j "$jobs"
    cmake --install "$build/googletest" >/dev/null
fi

echo "== Windows build"
# The preset finds GoogleTest where it was installed above.
cd "$root"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

echo "== tests under Wine"
wine_home=$(mktemp -d)
export WINEPREFIX=$wine_home/prefix WINEDEBUG=-all
# Wine's own .NET and HTML engines would be offered for download: there is nothing to offer here.
export WINEDLLOVERRIDES="mscoree,mshtml="
end_wine() {
    wineserver -k 2>/dev/null || true
    rm -rf "$wine_home"
}
trap end_wine EXIT
# The tests need no display; without one, nothing they start can open a window on the user's.
unset DISPLAY WAYLAND_DISPLAY
wineboot -u </dev/null >/dev/null 2>&1
# wineboot returns while the prefix's set-up still runs in the background; a program started
# then showed no window for over 30 s. The server ends once that set-up has finished.
timeout 120 wineserver -w
ctest --preset windows

echo "== Windows edition built and tested"
