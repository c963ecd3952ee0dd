// SPDX-License-Identifier: MIT
#include "platform/desktop/qt_platform.h"

#include <QByteArray>

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

std::string Variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Qt takes its options with one dash or two.
bool IsPlatformOption(std::string_view argument) {
    return argument == "-platform" || argument == "--platform";
}

} // namespace

SessionEnvironment SessionEnvironment::OfProcess(int argc, char **argv) {
    SessionEnvironment session;
    session.waylandDisplay = Variable("WAYLAND_DISPLAY");
    session.sessionType = Variable("XDG_SESSION_TYPE");
    session.x11Display = Variable("DISPLAY");
    session.chosenPlatform = Variable("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        session.platformArgument = session.platformArgument || IsPlatformOption(argv[i]);
    return session;
}

bool RunThroughXWayland(const SessionEnvironment &session) {
    const bool wayland = !session.waylandDisplay.empty() || session.sessionType == "wayland";
    const bool userChose = !session.chosenPlatform.empty() || session.platformArgument;
    return wayland && !session.x11Display.empty() && !userChose;
}

void ChooseWindowSystem(int argc, char **argv) {
    // Qt's own setter: POSIX setenv is not there on every platform the program builds on.
    if (RunThroughXWayland(SessionEnvironment::OfProcess(argc, argv)))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

} // namespace platform
