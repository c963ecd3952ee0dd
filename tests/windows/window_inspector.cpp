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
//   window_inspector show    chooses "显示主窗口" as the tray menu does, then as "shown"
//   window_inspector pass    brings on the minute pass at once (posts the minute timer's
//                            message), prints when (Unix milliseconds) and, once the alert window
//                            shows, its caption, banner and lines
//   window_inspector main    prints where the main window is: on or above the screen, minimised
//   window_inspector cover   shows a stay-on-top window of its own, "cover", until killed
//   window_inspector banner  prints the alert banner's centre on the screen, "x y"
//   window_inspector height  prints the alert window's inner height
//   window_inspector dismiss closes the alert window; prints "hidden" and its lines once hidden
//   window_inspector shown   waits until the main window is visible, then prints whether it is
//                            centred on the desktop and in front: "centred, in front" when so
//   window_inspector alert   prints "shown" or "hidden": the alert window's state
//   window_inspector menu    waits for a popup menu on the screen and prints its frame, "x y w h"
//   window_inspector question  waits for the exit question and prints its text, then the
//                            centres of its buttons on the screen: "yes x y", "no x y"
//   window_inspector banner-box  prints the alert banner's frame on the screen, "x y w h"
//   window_inspector menu-captions  draws the tray menu's captions as a menu draws them and
//                            prints each as a mask: a line "caption", then rows of '#' (ink)
//                            and '.'
#include "win32/control_ids.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Where the program puts its main window when it shows it: centred on the desktop, the
// rectangle that spans all monitors, its left and top edges kept on the desktop.
POINT CentredPlace(const RECT &frame) {
    const int desktopLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int desktopTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int left =
        desktopLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2 - (frame.right - frame.left) / 2;
    const int top =
        desktopTop + GetSystemMetrics(SM_CYVIRTUALSCREEN) / 2 - (frame.bottom - frame.top) / 2;
    return {std::max(left, desktopLeft), std::max(top, desktopTop)};
}

// The window manager takes a moment to place and activate a window that has just been shown.
int Shown(HWND form) {
    std::string state = "hidden";
    for (int step = 0; step < WaitSteps; ++step) {
        if (IsWindowVisible(form) && !IsIconic(form)) {
            RECT frame;
            GetWindowRect(form, &frame);
            const POINT centred = CentredPlace(frame);
            const bool isCentred = frame.left == centred.x && frame.top == centred.y;
            const bool inFront = GetForegroundWindow() == form;
            state = (isCentred ? std::string("centred")
                               : "at " + std::to_string(frame.left) + " " +
                                     std::to_string(frame.top) + ", not " +
                                     std::to_string(centred.x) + " " + std::to_string(centred.y)) +
                    (inFront ? ", in front" : ", behind");
            if (isCentred && inFront)
                break;
        }
        Sleep(100);
    }
    std::puts(state.c_str());
    return 0;
}

HWND VisiblePopupMenu() {
    for (int step = 0; step < WaitSteps; ++step) {
        const HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu && IsWindowVisible(menu))
            return menu;
        Sleep(100);
    }
    return nullptr;
}

// The menu's items cannot be read from another process under Wine: a capture of it is searched
// for them instead (menu-captions).
int PopupMenu() {
    const HWND menu = VisiblePopupMenu();
    if (!menu) {
        std::puts("no menu");
        return 1;
    }
    RECT frame;
    GetWindowRect(menu, &frame);
    std::printf("%ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    return 0;
}

void PrintCentre(const char *name, HWND control) {
    RECT frame;
    GetWindowRect(control, &frame);
    std::printf("%s %ld %ld\n", name, (frame.left + frame.right) / 2,
                (frame.top + frame.bottom) / 2);
}

int ExitQuestion() {
    const HWND question = WaitForWindow(L"#32770", L"退出确认");
    if (!question) {
        std::puts("no exit question");
        return 1;
    }
    std::printf("%s\n", Utf8(TextOf(GetDlgItem(question, MessageBoxTextId))).c_str());
    PrintCentre("yes", GetDlgItem(question, IDYES));
    PrintCentre("no", GetDlgItem(question, IDNO));
    return 0;
}

int BannerBox() {
    RECT banner;
    GetWindowRect(Banner(AlertWindow()), &banner);
    std::printf("%ld %ld %ld %ld\n", banner.left, banner.top, banner.right - banner.left,
                banner.bottom - banner.top);
    return 0;
}

// A pixel counts as ink when it is nearer the text's colour than the background's.
bool IsInk(COLORREF pixel, COLORREF text, COLORREF background) {
    const auto distance = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
               std::abs(GetBValue(a) - GetBValue(b));
    };
    return distance(pixel, text) < distance(pixel, background);
}

// The system's menus draw their items in the menu font and colours; so does this, into a
// bitmap of its own, so that a capture of the real menu can be searched for the captions.
int MenuCaptions() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
    const HDC screen = GetDC(nullptr);
    const HDC canvas = CreateCompatibleDC(screen);
    constexpr int Width = 160, Height = 40;
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, Width, Height);
    SelectObject(canvas, bitmap);
    SelectObject(canvas, font);
    const COLORREF text = GetSysColor(COLOR_MENUTEXT), background = GetSysColor(COLOR_MENU);
    SetTextColor(canvas, text);
    SetBkMode(canvas, TRANSPARENT);
    for (const std::wstring_view caption : {L"显示主窗口", L"退出"}) {
        RECT whole{0, 0, Width, Height};
        FillRect(canvas, &whole, GetSysColorBrush(COLOR_MENU));
        TextOutW(canvas, 4, 4, caption.data(), static_cast<int>(caption.size()));
        std::puts("caption");
        for (int y = 0; y < Height; ++y) {
            std::string row;
            for (int x = 0; x < Width; ++x)
                row += IsInk(GetPixel(canvas, x, y), text, background) ? '#' : '.';
            std::puts(row.c_str());
        }
    }
    DeleteDC(canvas);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string_view command = argc == 2 ? argv[1] : "";
    const std::string_view commands[] = {
        "title",  "entry",    "close",      "quit",          "add",    "pass",  "main",
        "banner", "height",   "dismiss",    "cover",         "report", "shown", "alert",
        "menu",   "question", "banner-box", "menu-captions", "show"};
    if (std::find(std::begin(commands), std::end(commands), command) == std::end(commands)) {
        std::fputs("usage: window_inspector "
                   "title|entry|close|quit|add|pass|banner|height|dismiss|main|cover|report|"
                   "shown|alert|menu|question|banner-box|menu-captions|show\n",
                   stderr);
        return 2;
    }
    if (command == "cover")
        return Cover();
    if (command == "menu")
        return PopupMenu();
    if (command == "question")
        return ExitQuestion();
    if (command == "banner-box")
        return BannerBox();
    if (command == "menu-captions")
        return MenuCaptions();
    if (command == "alert") {
        std::puts(IsWindowVisible(AlertWindow()) ? "shown" : "hidden");
        return 0;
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
    if (command == "report")
        return AnswerBox("start-up report") ? 0 : 1;
    if (command == "add")
        return Add(form);
    if (command == "show") { // "显示主窗口" as the tray menu chooses it
        PostMessageW(form, WM_COMMAND, win32::N1, 0);
        return Shown(form);
    }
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
    if (command == "shown")
        return Shown(form);
    std::printf("%s\n", Utf8(TextOf(form)).c_str());
    return 0;
}
