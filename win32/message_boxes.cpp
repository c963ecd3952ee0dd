// SPDX-License-Identifier: MIT
#include "message_boxes.h"

#include "utf.h"
#include "window_logic/alert_promise.h"
#include "window_logic/error_report.h"

namespace win32 {
namespace {

// Shows the notice, the error report and the yes/no question as blocking Win32 boxes. ShowNotice
// alone hooks its thread so that the box is moved as it is activated; the hook's handle is kept
// here because a hook procedure gets no context argument. AskYesNo chooses its owner at each call
// and raises a flag while the box is up.
HHOOK centringHook = nullptr;

// Windows places an owned message box over its owner; the notice belongs in the middle of the
// screen, so the box is moved there as it is activated.
LRESULT CALLBACK CentreOnScreen(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor);
        RECT frame;
        GetWindowRect(box, &frame);
        const RECT &screen = monitor.rcMonitor;
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        // Adding the monitor's own origin matters off the primary one: a 400-wide box on a
        // 1920-wide monitor starting at x = 1920 goes to 1920 + (1920 - 400) / 2 = 2680.
        SetWindowPos(box, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                     screen.top + (screen.bottom - screen.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UnhookWindowsHookEx(centringHook);
        centringHook = nullptr;
        return 0;
    }
    return CallNextHookEx(centringHook, code, wParam, lParam);
}

} // namespace

// One OK button: Enter and Esc both press it.
void MessageBoxes::ShowNotice(const std::string &text) {
    centringHook = SetWindowsHookExW(WH_CBT, CentreOnScreen, nullptr, GetCurrentThreadId());
    MessageBoxW(owner_, Utf16(text).c_str(), ApplicationTitle, MB_OK);
    // Still set only if no activation reached the callback, as when the box could not be created.
    if (centringHook) {
        UnhookWindowsHookEx(centringHook);
        centringHook = nullptr;
    }
}

void MessageBoxes::ShowErrorReport(const std::string &message) {
    MessageBoxW(owner_, Utf16(window_logic::ErrorReportText(message)).c_str(), ApplicationTitle,
                MB_OK | MB_ICONSTOP);
}

bool MessageBoxes::AskYesNo(const std::string &caption, const std::string &text) {
    const bool alertShown = alert_ && IsWindowVisible(alert_);
    const HWND owner =
        window_logic::ExitQuestionOwner(alertShown) == window_logic::ProgramWindow::Alert ? alert_
                                                                                          : owner_;
    // MessageBoxW runs its own message loop, so timers and other windows can read this flag before
    // it returns.
    questionOpen_ = true;
    const bool yes = MessageBoxW(owner, Utf16(text).c_str(), Utf16(caption).c_str(),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    questionOpen_ = false;
    return yes;
}

} // namespace win32
