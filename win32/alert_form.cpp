// SPDX-License-Identifier: MIT
#include "alert_form.h"

#include "application_window.h"
#include "control_ids.h"
#include "form_window.h"
#include "main_form.h"
#include "message_boxes.h"
#include "utf.h"
#include "window_logic/alert_promise.h"
#include "window_logic/handler_guard.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace win32 {
namespace {

constexpr wchar_t ClassName[] = L"TForm2";
constexpr wchar_t Caption[] = L"Timer Message!";
constexpr wchar_t BannerText[] = L"定时任务已到，鼠标点这里查看详细！";

// At 96 dpi. The content area sits inside a margin; it shows the banner alone, or the banner,
// the strip and the text.
constexpr int Margin = 5;
constexpr int ContentWidth = 852;
constexpr int BannerHeight = 41;
constexpr int StripHeight = 7;
constexpr int CollapsedHeight = 42;
constexpr int ExpandedHeight = 350;
constexpr int BannerFontHeight = 16;
constexpr int MemoFontHeight = 20;

constexpr COLORREF BannerColour = RGB(255, 36, 36);
constexpr COLORREF BannerTextColour = RGB(255, 255, 0);
constexpr COLORREF White = RGB(255, 255, 255);

constexpr UINT_PTR AlertTimer1 = 1;
constexpr UINT TakeActivationMessage = WM_APP + 2;
constexpr UINT Timer1Interval = 200;
// Posted when the window hides: the tick that stops the sound runs once the hide is done.
constexpr UINT HiddenTick = WM_APP + 1;

constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

HWND CreateChild(HWND parent, const wchar_t *className, const wchar_t *text, DWORD style) {
    HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                 parent, nullptr, nullptr, nullptr);
    if (!child)
        throw std::runtime_error("CreateWindowExW failed");
    return child;
}

HFONT Tahoma(int height, int weight) {
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

void Replace(HFONT &font, HFONT next) {
    if (font)
        DeleteObject(font);
    font = next;
}

std::filesystem::path ExecutableFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size())
            return std::filesystem::path(std::wstring(path.data(), length)).parent_path();
        path.resize(path.size() * 2);
    }
}

// Wine tells programs that it is Wine through an export of its own.
bool RunsUnderWine() {
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    return system && GetProcAddress(system, "wine_get_version");
}

// Another program's window has the keyboard; no foreground window at all counts as nobody's.
bool AnotherProgramHasTheKeyboard() {
    const HWND foreground = GetForegroundWindow();
    if (!foreground)
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return process != GetCurrentProcessId();
}

} // namespace

TForm2::TForm2(HINSTANCE instance, ApplicationWindow &application, TForm1 &mainWindow,
               MessageBoxes &dialogs)
    : application_(application)
    , mainWindow_(mainWindow)
    , dialogs_(dialogs)
    , logic_(*this, MediaPlayer1, dialogs, GetTickCount64)
    , runsUnderWine_(RunsUnderWine()) {
    RegisterFormClass<TForm2>(instance, ClassName, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)),
                              ClockIcon);

    window_ = CreateWindowExW(FormExStyle, ClassName, Caption, FormStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 0, 0, application.Handle(), nullptr, instance, this);
    if (!window_)
        throw std::runtime_error("the alert window could not be created");
    application_.AddForm(window_);
    dialogs_.SetAlertWindow(window_);
    bannerBrush_ = CreateSolidBrush(BannerColour);
    CreateControls();
    ApplyDpi(GetDpiForWindow(window_));
    SetContentHeight(CollapsedHeight);
    mci_.NotifyTo(window_);
    FormCreate();
}

TForm2::~TForm2() {
    if (IsWindow(window_))
        DestroyWindow(window_);
    Replace(bannerFont_, nullptr);
    Replace(memoFont_, nullptr);
    DeleteObject(bannerBrush_);
}

// The text box comes first in the tab order: it takes the keyboard when the window is active.
void TForm2::CreateControls() {
    Memo1 = CreateChild(window_, WC_EDITW, L"",
                        WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL);
    Panel1 = CreateChild(window_, WC_STATICW, BannerText, SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY);
    Panel2 = CreateChild(window_, WC_STATICW, L"", 0);
}

int TForm2::Scaled(int pixelsAt96) const {
    return MulDiv(pixelsAt96, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Sizes are given at 96 dpi; the window, its fonts and its controls follow the monitor's dpi.
// The text box keeps its full height when folded: the window's bottom edge hides it.
void TForm2::ApplyDpi(UINT dpi) {
    const int contentHeight =
        dpi_ == dpi ? 0 : ContentHeight() * USER_DEFAULT_SCREEN_DPI / static_cast<int>(dpi_);
    dpi_ = dpi;
    Replace(bannerFont_, Tahoma(Scaled(BannerFontHeight), FW_BOLD));
    Replace(memoFont_, Tahoma(Scaled(MemoFontHeight), FW_NORMAL));
    SendMessageW(Panel1, WM_SETFONT, reinterpret_cast<WPARAM>(bannerFont_), TRUE);
    SendMessageW(Memo1, WM_SETFONT, reinterpret_cast<WPARAM>(memoFont_), TRUE);
    const int textTop = Margin + BannerHeight + StripHeight;
    MoveWindow(Panel1, Scaled(Margin), Scaled(Margin), Scaled(ContentWidth), Scaled(BannerHeight),
               TRUE);
    MoveWindow(Panel2, Scaled(Margin), Scaled(Margin + BannerHeight), Scaled(ContentWidth),
               Scaled(StripHeight), TRUE);
    MoveWindow(Memo1, Scaled(Margin), Scaled(textTop), Scaled(ContentWidth),
               Scaled(ExpandedHeight - BannerHeight - StripHeight), TRUE);
    if (contentHeight)
        SetContentHeight(contentHeight < ExpandedHeight ? CollapsedHeight : ExpandedHeight);
}

void TForm2::SetContentHeight(int contentHeight) {
    RECT frame{0, 0, Scaled(ContentWidth + 2 * Margin), Scaled(contentHeight + 2 * Margin)};
    AdjustWindowRectExForDpi(&frame, FormStyle, FALSE, FormExStyle, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm2::ContentHeight() const {
    RECT client;
    GetClientRect(window_, &client);
    return client.bottom - Scaled(2 * Margin);
}

void TForm2::CentreInWorkArea() const {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &work = monitor.rcWork;
    RECT frame;
    GetWindowRect(window_, &frame);
    const int left = (work.left + work.right - (frame.right - frame.left)) / 2;
    const int top = (work.top + work.bottom - (frame.bottom - frame.top)) / 2;
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm2::FormCreate() {
    logic_.FormCreate(ExecutableFolder() / L"sound.mp3");
}

// Whether to take the keyboard is judged first: once the main window is out of sight, the window
// manager may have handed the focus on to another program's window.
void TForm2::DeliverAlert(const std::string &AlertLine) {
    const bool activate = window_logic::AlertTakesKeyboard(!AnotherProgramHasTheKeyboard());
    lines_ += Utf16(AlertLine) + L"\r\n";
    SetWindowTextW(Memo1, lines_.c_str());
    mainWindow_.MoveOutOfSight();
    application_.Restore(); // from a minimise: the main window comes back out of sight
    if (IsWindowVisible(window_)) {
        ShowInFront(activate);
        return;
    }
    if (std::exchange(firstShowing_, false))
        CentreInWorkArea();
    // Drawn before the sound starts: opening the sound device can take a few hundred ms.
    ShowInFront(activate);
    UpdateWindow(window_);
    FormShow();
}

// Shown above every window, stay-on-top ones included, and un-minimised. It takes the keyboard
// only from this program (or from nobody): someone typing elsewhere goes on typing, and the
// taskbar button flashes until the window is looked at. Under Wine the window manager focuses a
// newly mapped window despite SWP_NOACTIVATE unless the window is marked as one that takes no
// focus; the mark lasts only while it is mapped, so that a click can activate it afterwards.
void TForm2::ShowInFront(bool activate) {
    const LONG_PTR exStyle = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    if (!activate)
        SetWindowLongPtrW(window_, GWL_EXSTYLE, exStyle | WS_EX_NOACTIVATE);
    if (IsIconic(window_))
        ShowWindow(window_, activate ? SW_RESTORE : SW_SHOWNOACTIVATE);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    SetWindowLongPtrW(window_, GWL_EXSTYLE, exStyle);
    if (activate && SetForegroundWindow(window_))
        return;
    FLASHWINFO caption{sizeof caption, window_, FLASHW_CAPTION | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&caption);
    FLASHWINFO button{sizeof button, application_.Handle(), FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&button);
}

void TForm2::Hide() const {
    ShowWindow(window_, SW_HIDE);
}

void TForm2::TakeActivation() const {
    PostMessageW(window_, TakeActivationMessage, 0, 0);
}

// The tick runs from each showing until the hidden window's sound has stopped: an idle program
// is not woken five times a second.
void TForm2::FormShow() {
    logic_.FormShow();
    SetTimer(window_, AlertTimer1, Timer1Interval, nullptr);
}

void TForm2::Timer1Timer() {
    if (!logic_.Timer1Timer())
        KillTimer(window_, AlertTimer1);
}

// Minimised, the window still waits for the user: the tick goes on looking after it, and the
// sound goes on.
bool TForm2::IsShown() const {
    return IsWindowVisible(window_) || application_.HiddenByMinimise(window_);
}

// Without the keyboard: a tick must not take it from the program the user types in.
// Under Wine the window manager's stacking is not the system's: the window can be first in the
// system's list and still under another program's stay-on-top window (window managers keep an
// owned window, a dialog to them, under the focused one). A move that changes nothing in the list
// does not reach the window manager, so there it is taken out of the stay-on-top windows and put
// back first, which reaches the window manager as a raise.
void TForm2::KeepInFront() {
    constexpr UINT inPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (runsUnderWine_)
        SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, inPlace);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, inPlace);
}

void TForm2::RingBell() {
    MessageBeep(MB_OK);
}

void TForm2::Panel1Click() {
    SetContentHeight(ContentHeight() < Scaled(ExpandedHeight) ? ExpandedHeight : CollapsedHeight);
}

void TForm2::FormClose() {
    Hide();
    lines_.clear();
    SetWindowTextW(Memo1, L"");
}

HBRUSH TForm2::ControlColours(HWND control, HDC context) const {
    if (control == Panel1) {
        SetTextColor(context, BannerTextColour);
        SetBkColor(context, BannerColour);
        return bannerBrush_;
    }
    if (control == Memo1) { // read-only, it would otherwise take the dialog colour
        SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(context, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    SetBkColor(context, White);
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

LRESULT TForm2::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == AlertTimer1)
            Timer1Timer();
        return 0;
    case TakeActivationMessage:
        if (IsWindowVisible(window_))
            SetForegroundWindow(window_);
        return 0;
    case MM_MCINOTIFY:
        MediaPlayer1.PlayNotified(static_cast<unsigned>(wParam));
        return 0;
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == Panel1 && HIWORD(wParam) == STN_CLICKED)
            Panel1Click();
        return 0;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == Panel1) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            ControlColours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(Memo1);
        return 0;
    case HiddenTick:
        Timer1Timer();
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const UINT flags = reinterpret_cast<const WINDOWPOS *>(lParam)->flags;
        if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
            application_.FormsChanged();
        // The sound stops at once rather than at the next tick, up to 200 ms away; a window
        // shown again by the same message plays on.
        if (flags & SWP_HIDEWINDOW)
            PostMessageW(window_, HiddenTick, 0, 0);
        return DefWindowProcW(window_, message, wParam, lParam);
    }
    case WM_DPICHANGED: {
        const RECT &suggested = *reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE: // hidden, never destroyed: the next alert shows the same window
        FormClose();
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace win32
