// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace window_logic {

// One program per user session: a second start asks the running program to show its main
// window, centred and in front (as "显示主窗口" does), and leaves with status 0.
//
// How long a second start waits for the running program's answer. A program whose event loop
// runs answers within milliseconds, even with a box open; one that has not answered after this
// is hung, its tray icon and its countdown dead with it.
inline constexpr std::chrono::milliseconds RunningProgramAnswerWait{5000};

// What a start found.
enum class RunningProgram {
    None,     // no program runs: this start is the session's program
    Shown,    // the running program showed its main window: this start leaves
    NoAnswer, // a program runs but did not answer in time
};

// A start that found no answering program runs as the session's program: a hung one keeps
// nothing the user could reach, and the user who started the program again wants a reminder that
// works. It also takes over the session's name, so that later starts reach it.
constexpr bool RunsItsOwnProgram(RunningProgram found) {
    return found != RunningProgram::Shown;
}

} // namespace window_logic
