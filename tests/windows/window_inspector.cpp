// SPDX-License-Identifier: MIT
// Reads and drives the running program's windows from inside its Wine prefix, as the tests'
// own eyes and hands: the main window is found by its class, TForm1.
//   window_inspector title   prints the main window's caption
//   window_inspector entry   types into the entry fields and adds a task, then deletes with
//                            an empty number, printing what the fields and boxes show
//   window_inspector close   closes the main window; prints "hidden" once it is hidden
//   window_inspector quit    chooses "退出" in the tray menu and answers Yes to the exit
//                            question, printing the question's text
#include "win32/control_ids.h"

#include <windows.h>

#include <cstdio>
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
    if (command != "title" && command != "entry" && command != "close" && command != "quit") {
        std::fputs("usage: window_inspector title|entry|close|quit\n", stderr);
        return 2;
    }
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
    std::printf("%s\n", Utf8(TextOf(form)).c_str());
    return 0;
}
