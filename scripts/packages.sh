# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034 # the lists are read by the scripts that source this file
# Debian packages the build needs, and a helper that installs the missing ones.
# Sourced by the scripts next to it.

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n fonts-wqy-microhei
    libsdl2-dev libpulse-dev libmpg123-dev libxcb1-dev)

TEST_PACKAGES=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev libsm-dev
    xvfb xauth openbox trayer xdotool x11-utils xterm strace procps desktop-file-utils dpkg-dev imagemagick
    lintian appstream man-db at-spi2-core python3-pyatspi orca dbus-daemon dbus-bin
    locales weston xwayland qt6-wayland libfaketime dbus libglib2.0-bin
    xfwm4 xfce4-panel xfconf metacity kwin-x11 mutter plasma-desktop
    pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber)

# The Windows edition: cross-built with MinGW-w64 (posix threads, so the C++ thread library is
# there), its tests built with GoogleTest's source and run under Wine; the window check under Xvfb
# with openbox and a private PulseAudio, whose recording python3 judges; the tray check with
# trayer as the tray, a generated Chinese locale and screen captures (ImageMagick's import).
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine64 wine
    gstreamer1.0-plugins-good fonts-wqy-microhei xvfb xauth xdotool x11-utils procps openbox
    pulseaudio pulseaudio-utils python3 nsis trayer locales imagemagick)

# What scripts/release.sh needs beyond BUILD_PACKAGES: the sources' snapshot and date (git),
# what cpack runs to find the .deb's dependencies (file, dpkg-shlibdeps), the Windows edition's
# cross compiler, installer maker and zip writer (python3); and what scripts/check-release.sh
# reads the packages with: 7-Zip for the installer, check-deb.sh's tools for the .deb.
RELEASE_PACKAGES=(git file dpkg-dev g++-mingw-w64-x86-64-posix nsis python3)
RELEASE_CHECK_PACKAGES=(7zip lintian desktop-file-utils appstream man-db strace binutils)

# Installs the named packages that are not installed yet; does nothing when all are there.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
