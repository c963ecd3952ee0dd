#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a release build of the program and starts it on the user's desktop.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop to show the program on: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    echo "Run this command from a terminal inside your desktop session." >&2
    exit 1
fi

ensure_packages "${BUILD_PACKAGES[@]}"
cd "$root"
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target quorlin
exec "$root/build-release/app/quorlin"
