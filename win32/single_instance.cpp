// SPDX-License-Identifier: MIT
#include "single_instance.h"

namespace win32 {
namespace {

constexpr DWORD LookAgainAfter = 50; // ms, while the running program is still starting

} // namespace

UINT ShowMainWindowMessage() {
    static const UINT message = RegisterWindowMessageW(ShowMainWindowMessageName);
    return message;
}

SingleInstance::~SingleInstance() {
    if (mutex_)
        CloseHandle(mutex_);
}

// The mutex is there from the running program's first moment, its main window a little later:
// the window is looked for until the wait is over. A program that does not answer in time (one
// whose thread hangs is given up at once) leaves this one to run in its place.
window_logic::RunningProgram SingleInstance::Claim(std::chrono::milliseconds wait) {
    mutex_ = CreateMutexW(nullptr, FALSE, SessionMutexName);
    if (!mutex_ || GetLastError() != ERROR_ALREADY_EXISTS)
        return window_logic::RunningProgram::None;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (const HWND form = FindWindowW(L"TForm1", nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(form, &process);
            AllowSetForegroundWindow(process);
            DWORD_PTR answer = 0;
            const UINT left = now < deadline ? static_cast<UINT>(deadline - now) : 0;
            if (SendMessageTimeoutW(form, ShowMainWindowMessage(), 0, 0,
                                    SMTO_ABORTIFHUNG | SMTO_BLOCK, left, &answer) &&
                static_cast<LRESULT>(answer) == MainWindowShown)
                return window_logic::RunningProgram::Shown;
            return window_logic::RunningProgram::NoAnswer;
        }
        if (now >= deadline)
            return window_logic::RunningProgram::NoAnswer;
        Sleep(LookAgainAfter);
    }
}

} // namespace win32
