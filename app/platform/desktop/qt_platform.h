// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace platform {

// What decides which of Qt's window-system backends the program asks for.
struct SessionEnvironment {
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string sessionType;       // XDG_SESSION_TYPE
    std::string x11Display;        // DISPLAY
    std::string chosenPlatform;    // QT_QPA_PLATFORM
    bool platformArgument = false; // -platform NAME on the command line

    static SessionEnvironment OfProcess(int argc, char **argv);
};

// True when the windows should go through XWayland (Qt's xcb backend) rather than Qt's native
// Wayland backend: the session is Wayland, XWayland is there and the user has not chosen a
// backend. A Wayland client can neither place its windows nor keep one above the others, and
// the alert window needs both.
bool RunThroughXWayland(const SessionEnvironment &session);

// Asks Qt for its xcb backend when RunThroughXWayland says so. Call before QApplication exists.
void ChooseWindowSystem(int argc, char **argv);

} // namespace platform
