// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/second_start.h"

#include <windows.h>

#include <chrono>

namespace win32 {

// Names the user's session's program: a mutex in the session's own namespace.
inline constexpr wchar_t SessionMutexName[] = L"Local\\invalid.quorlin.Quorlin";
// A later start sends this registered message to the running program's main window, which
// shows itself centred and in front, and answers MainWindowShown.
inline constexpr wchar_t ShowMainWindowMessageName[] = L"invalid.quorlin.Quorlin.ShowMainWindow";
inline constexpr LRESULT MainWindowShown = 0x5157;
UINT ShowMainWindowMessage();

// One program per user session: the first start holds the session's mutex for as long as it
// runs; a later one finds the running program's main window, lets it take the foreground and
// asks it to show itself, waiting at most a bounded time.
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    window_logic::RunningProgram Claim(std::chrono::milliseconds wait);

private:
    HANDLE mutex_ = nullptr;
};

} // namespace win32
