// SPDX-License-Identifier: MIT
// Reads and drives the running program's windows from inside its Wine prefix, as the tests'
// own eyes and hands: the main window is found by its class, TForm1.
//   window_inspector title   prints the main window's caption
//   window_inspector entry   types into the entry fields and adds a task, then deletes with
//                            an empty number, printing what the fields and boxes show
//   window_inspector close   closes the main window; prints "hidden" once it is hidden
//   window_inspector quit    chooses "退出" in the tray menu and answers Yes to the exit
//                            question, printing the question's text
//   window_inspector report  prints the text of an error report and presses its OK button
//   window_inspector add     adds a task of 0 h 2 min, "提醒测试", answering the notice
//   window_inspector pass    brings on the minute pass at once (posts the minute timer's
//                            message), prints when (Unix milliseconds) and, once the alert window
//                            shows, its caption, banner and lines
//   window_inspector main    prints where the main window is: on or above the screen, minimised
//   window_inspector cover   shows a stay-on-top window of its own, "cover", until killed
//   window_inspector banner  prints the alert banner's centre on the screen, "x y"
//   window_inspector height  prints the alert window's inner height
//   window_inspector dismiss closes the alert window; prints "hidden" and its lines once hidden
#include "win32/control_ids.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr int WaitSteps = 300; // of 100 ms: a busy machine under Wine can be slow
constexpr int MessageBoxTextId = 0xFFFF;

std::string Utf8(const std::wstring &text) {
    std::string narrow(
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

HWND WaitForWindow(const wchar_t *className, const wchar_t *caption) {
    for (int step = 0; step < WaitSteps; ++step) {
        if (HWND window = FindWindowW(className, caption))
            return window;
        Sleep(100);
    }
    return nullptr;
}

// Waits for a message box of the program, prints its text and presses its OK button.
bool AnswerBox(const char *what) {
    const HWND box = WaitForWindow(L"#32770", L"30Quorlin");
    if (!box)
        return false;
    std::printf("%s: %s\n", what, Utf8(TextOf(GetDlgItem(box, MessageBoxTextId))).c_str());
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    for (int step = 0; step < WaitSteps && IsWindow(box); ++step)
        Sleep(100);
    return !IsWindow(box);
}

HWND FocusOf(HWND form) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &thread);
    return thread.hwndFocus;
}

// Characters go to the fields as typed keys arrive, one WM_CHAR each, through the fields' own
// key handling.
int Entry(HWND form) {
    const HWND hours = GetDlgItem(form, win32::Edit1);
    SendMessageW(hours, EM_SETSEL, 0, -1);
    for (const wchar_t key : std::wstring_view(L"a-1 2+"))
        SendMessageW(hours, WM_CHAR, key, 0);
    std::printf("hours: %s\n", Utf8(TextOf(hours)).c_str());
    SendMessageW(hours, WM_CHAR, L'\r', 0);
    std::printf("Enter moves to the minutes: %s\n",
                FocusOf(form) == GetDlgItem(form, win32::Edit2) ? "yes" : "no");

    SendMessageW(GetDlgItem(form, win32::Edit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"5"));
    const HWND task = GetDlgItem(form, win32::Edit3);
    SendMessageW(task, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"));
    PostMessageW(task, WM_CHAR, L'\r', 0); // the notice it brings up holds the sender
    if (!AnswerBox("notice"))
        return 1;
    PostMessageW(GetDlgItem(form, win32::Button2), BM_CLICK, 0, 0);
    return AnswerBox("error report") ? 0 : 1;
}

int Close(HWND form) {
    PostMessageW(form, WM_CLOSE, 0, 0);
    for (int step = 0; step < WaitSteps; ++step) {
        if (!IsWindowVisible(form)) {
            std::puts("hidden");
            return 0;
        }
        Sleep(100);
    }
    std::puts("still shown");
    return 1;
}

HWND AlertWindow() {
    return FindWindowW(L"TForm2", nullptr);
}

long long UnixMilliseconds() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return static_cast<long long>((ticks - 116444736000000000ULL) / 10000);
}

HWND Memo(HWND alert) {
    return FindWindowExW(alert, nullptr, L"Edit", nullptr);
}

// The alert lines, each with a line break after it, as one text.
std::string AlertText(HWND alert) {
    wchar_t text[4096] = {};
    SendMessageTimeoutW(Memo(alert), WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return Utf8(text);
}

HWND Banner(HWND alert) {
    for (HWND child = FindWindowExW(alert, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(alert, child, L"Static", nullptr))
        if (GetWindowTextLengthW(child) > 0)
            return child;
    return nullptr;
}

int Add(HWND form) {
    SendMessageW(GetDlgItem(form, win32::Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"0"));
    SendMessageW(GetDlgItem(form, win32::Edit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2"));
    SendMessageW(GetDlgItem(form, win32::Edit3), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"提醒测试"));
    PostMessageW(GetDlgItem(form, win32::Button1), BM_CLICK, 0, 0);
    return AnswerBox("notice") ? 0 : 1;
}

int Pass(HWND form) {
    const HWND alert = AlertWindow();
    if (!alert || IsWindowVisible(alert)) {
        std::fputs("no hidden alert window\n", stderr);
        return 1;
    }
    std::printf("posted: %lld\n", UnixMilliseconds());
    PostMessageW(form, WM_TIMER, win32::Timer2, 0);
    for (int step = 0; step < 5 * WaitSteps && !IsWindowVisible(alert); ++step)
        Sleep(20);
    if (!IsWindowVisible(alert)) {
        std::fputs("the alert window did not show\n", stderr);
        return 1;
    }
    std::printf("caption: %s\nbanner: %s\nlines: %s", Utf8(TextOf(alert)).c_str(),
                Utf8(TextOf(Banner(alert))).c_str(), AlertText(alert).c_str());
    return 0;
}

int MainWindowPlace(HWND form) {
    RECT frame;
    GetWindowRect(form, &frame);
    std::puts(IsIconic(form)           ? "minimised"
              : !IsWindowVisible(form) ? "hidden"
              : frame.bottom <= 0      ? "above the screen"
                                       : "on the screen");
    return 0;
}

LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Another program's stay-on-top window, over the middle of the screen.
int Cover() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CoverProc;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"Cover";
    RegisterClassW(&windowClass);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    CreateWindowExW(WS_EX_TOPMOST, L"Cover", L"cover", WS_OVERLAPPEDWINDOW | WS_VISIBLE, width / 8,
                    height / 4, width * 3 / 4, height / 2, nullptr, nullptr, nullptr, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

int BannerCentre() {
    RECT banner;
    GetWindowRect(Banner(AlertWindow()), &banner);
    std::printf("%ld %ld\n", (banner.left + banner.right) / 2, (banner.top + banner.bottom) / 2);
    return 0;
}

int InnerHeight() {
    RECT client;
    GetClientRect(AlertWindow(), &client);
    std::printf("%ld\n", client.bottom - 2 * 5);
    return 0;
}

// As the close box does.
int Dismiss() {
    const HWND alert = AlertWindow();
    PostMessageW(alert, WM_SYSCOMMAND, SC_CLOSE, 0);
    for (int step = 0; step < WaitSteps && IsWindowVisible(alert); ++step)
        Sleep(100);
    std::printf("%s, lines: '%s'\n", IsWindowVisible(alert) ? "still shown" : "hidden",
                AlertText(alert).c_str());
    return 0;
}

int Quit(HWND form) {
    PostMessageW(form, WM_COMMAND, win32::N2, 0);
    const HWND question = WaitForWindow(L"#32770", L"退出确认");
    if (!question) {
        std::fputs("no exit question\n", stderr);
        return 1;
    }
    std::printf("%s\n", Utf8(TextOf(GetDlgItem(question, MessageBoxTextId))).c_str());
    PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string_view command = argc == 2 ? argv[1] : "";
    const std::string_view commands[] = {"title", "entry",  "close",  "quit",    "add",   "pass",
                                         "main",  "banner", "height", "dismiss", "cover", "report"};
    if (std::find(std::begin(commands), std::end(commands), command) == std::end(commands)) {
        std::fputs("usage: window_inspector "
                   "title|entry|close|quit|add|pass|banner|height|dismiss|main|cover|report\n",
                   stderr);
        return 2;
    }
    if (command == "cover")
        return Cover();
    const HWND form = WaitForWindow(L"TForm1", nullptr);
    if (!form) {
        std::fputs("no main window\n", stderr);
        return 1;
    }
    if (command == "entry")
        return Entry(form);
    if (command == "close")
        return Close(form);
    if (command == "quit")
        return Quit(form);
    if (command == "report")
        return AnswerBox("start-up report") ? 0 : 1;
    if (command == "add")
        return Add(form);
    if (command == "pass")
        return Pass(form);
    if (command == "main")
        return MainWindowPlace(form);
    if (command == "banner")
        return BannerCentre();
    if (command == "height")
        return InnerHeight();
    if (command == "dismiss")
        return Dismiss();
    std::printf("%s\n", Utf8(TextOf(form)).c_str());
    return 0;
}
