// SPDX-License-Identifier: MIT
#include "main_form.h"

#include "alert_form.h"
#include "application_window.h"
#include "control_ids.h"
#include "form_window.h"
#include "message_boxes.h"
#include "single_instance.h"
#include "single_line_field.h"
#include "utf.h"
#include "window_logic/entry_keys.h"
#include "window_logic/gapped_words.h"
#include "window_logic/handler_guard.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace win32 {
namespace {

// Runs the main window, which takes hours, minutes and a task, lists the tasks and stays in the
// tray after a close. HandleMessage sorts the window's messages and FieldProc sees those of three
// entry fields first; the handlers they call read control text as UTF-8 and pass it to logic_.
// Construction order matters: the controls start without size, ApplyDpi gives them font and place,
// and FormCreate inserts the rows that ShowRow later overwrites. Closing only hides the window
// until Tag holds ExitTag; then it is destroyed, which ends the message loop.
constexpr wchar_t ClassName[] = L"TForm1";
constexpr wchar_t Caption[] = L"100Quorlin V9";
constexpr int ClientWidth = 426;
constexpr int ClientHeight = 368;
constexpr int FontHeight = 12;

// The message the tray icon reports mouse events with.
constexpr UINT TrayIconMessage = WM_APP + 1;
constexpr UINT TrayIconId = 1;
// N2Click stores this in Tag after the confirmation; FormClose destroys the window only when it
// finds it there.
constexpr int ExitTag = 886;
// A typed character's previous key state: set when it repeats a key held down.
constexpr LPARAM KeyWasDown = LPARAM{1} << 30;

// In milliseconds: 2 seconds and 60 seconds. Windows does not queue up missed timer messages, so
// ticks that fall due while the thread is busy are merged into one.
constexpr UINT Timer1Interval = 2000;
constexpr UINT Timer2Interval = 60000;
// How long the window manager's answer to a move out of sight is waited for.
constexpr UINT OutOfSightAnswerWait = 500;
constexpr int OutOfSightTop = -1000;

// Which edges of the client area a control keeps its distance to as the window is resized.
enum class Anchor { LeftTop, LeftTopRight, TopRight };

struct Placement {
    ControlId id;
    int left, top, width, height; // at 96 dpi
    Anchor anchor;
};

// ApplyDpi hands out the font and PlaceControls the position by walking this table, so a control
// missing from it would keep the system font and its initial size of zero.
constexpr std::array Placements{
    Placement{Label1, 8, 16, 216, 14, Anchor::LeftTop},
    Placement{Edit1, 35, 13, 30, 22, Anchor::LeftTop},
    Placement{UpDown1, 65, 13, 15, 22, Anchor::LeftTop},
    Placement{Edit2, 114, 13, 30, 22, Anchor::LeftTop},
    Placement{UpDown2, 144, 13, 15, 22, Anchor::LeftTop},
    Placement{Edit3, 230, 13, 108, 22, Anchor::LeftTopRight},
    Placement{Button1, 345, 11, 74, 25, Anchor::TopRight},
    Placement{ListView1, 8, 47, 411, 233, Anchor::LeftTopRight},
    Placement{CheckBox2, 8, 284, 137, 17, Anchor::LeftTop},
    // The number field's label: 3 pixels left of it, centred on its height.
    Placement{LabeledEdit1Label, 239, 295, 48, 14, Anchor::TopRight},
    Placement{LabeledEdit1, 290, 291, 49, 22, Anchor::TopRight},
    Placement{Button2, 344, 289, 75, 25, Anchor::TopRight},
    Placement{CheckBox1, 8, 304, 193, 17, Anchor::LeftTop},
};

struct Column {
    const wchar_t *header;
    int width;
};
// Indexed by list column. The widths are at 96 dpi; CreateControls inserts them unscaled and
// ApplyDpi then sets the scaled ones.
constexpr std::array<Column, window_logic::ListColumnCount> Columns{
    Column{L"编号", 50}, Column{L"小时", 50}, Column{L"分钟", 50}, Column{L"任务", 234}};

constexpr DWORD FormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;

// For a child window the menu argument carries the control's id, which WM_COMMAND, WM_NOTIFY and
// GetDlgCtrlID report back. Position and size stay zero until PlaceControls runs. A failure
// throws, which ends construction and reaches the handler in wWinMain.
HWND CreateChild(HWND parent, const wchar_t *className, const wchar_t *text, DWORD style,
                 ControlId id, DWORD exStyle = 0) {
    HWND child =
        CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!child)
        throw std::runtime_error("CreateWindowExW failed");
    return child;
}

// An up-down control starts with a range of 100 down to 0, in which the up arrow lowers the value,
// so the range 0 to maximum has to be set. Setting the position after the buddy is known also
// writes 0 into the field.
void BindSpinner(HWND spinner, HWND field, int maximum) {
    SendMessageW(spinner, UDM_SETBUDDY, reinterpret_cast<WPARAM>(field), 0);
    SendMessageW(spinner, UDM_SETRANGE32, 0, maximum);
    SendMessageW(spinner, UDM_SETPOS32, 0, 0);
}

} // namespace

TForm1::TForm1(HINSTANCE instance, ApplicationWindow &application, MessageBoxes &dialogs,
               const window_logic::Clock &clock)
    : application_(application)
    , dialogs_(dialogs)
    , logic_(dialogs, clock) {
    RegisterFormClass<TForm1>(instance, ClassName, GetSysColorBrush(COLOR_BTNFACE), ClockIcon);

    window_ = CreateWindowExW(FormExStyle, ClassName, Caption, FormStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, application.Handle(),
                              nullptr, instance, this);
    if (!window_)
        throw std::runtime_error("the main window could not be created");
    application_.AddForm(window_);
    dialogs_.SetOwner(window_);
    CreateControls();
    ApplyDpi(GetDpiForWindow(window_));
    FormCreate();
    // Explorer announces a new taskbar after a restart: the icon is to be added to it again.
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    showMainWindow_ = ShowMainWindowMessage();
    AddTrayIcon();
    SetTimer(window_, Timer2, Timer2Interval, nullptr); // the refresh starts as the window shows
}

// Controls are created in tab order: the dialog keys (Tab, Shift+Tab) follow the creation order.
// The label goes last and below all others, since the fields sit in its gaps.
void TForm1::CreateControls() {
    constexpr DWORD field = WS_TABSTOP | ES_AUTOHSCROLL;
    const HWND edit1 = CreateChild(window_, WC_EDITW, L"0", field, Edit1, WS_EX_CLIENTEDGE);
    const HWND edit2 = CreateChild(window_, WC_EDITW, L"0", field, Edit2, WS_EX_CLIENTEDGE);
    CreateChild(window_, WC_BUTTONW, L"开始计时", WS_TABSTOP | BS_PUSHBUTTON, Button1);
    const HWND edit3 = CreateChild(window_, WC_EDITW, L"", field, Edit3, WS_EX_CLIENTEDGE);
    const HWND list = list_ =
        CreateChild(window_, WC_LISTVIEWW, L"",
                    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                    ListView1, WS_EX_CLIENTEDGE);
    CreateChild(window_, WC_BUTTONW, L"删除任务", WS_TABSTOP | BS_PUSHBUTTON, Button2);
    CreateChild(window_, WC_BUTTONW, L"剩余一分钟时就提前给出提示。", WS_TABSTOP | BS_AUTOCHECKBOX,
                CheckBox1);
    CreateChild(window_, WC_STATICW, L"任务编号", SS_LEFT, LabeledEdit1Label);
    CreateChild(window_, WC_EDITW, L"", field, LabeledEdit1, WS_EX_CLIENTEDGE);
    CreateChild(window_, WC_BUTTONW, L"开启音乐声提醒功能", WS_TABSTOP | BS_AUTOCHECKBOX,
                CheckBox2);
    constexpr DWORD spinner = UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    BindSpinner(CreateChild(window_, UPDOWN_CLASSW, L"", spinner, UpDown1), edit1, 999);
    BindSpinner(CreateChild(window_, UPDOWN_CLASSW, L"", spinner, UpDown2), edit2, 59);
    const HWND label =
        CreateChild(window_, WC_STATICW, L"定时             小时              分钟，去做",
                    SS_OWNERDRAW | WS_CLIPSIBLINGS, Label1);
    SetWindowPos(label, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    SendMessageW(Control(CheckBox1), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(Control(CheckBox2), BM_SETCHECK, BST_CHECKED, 0);
    ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < window_logic::ListColumnCount; ++column) {
        LVCOLUMNW header{};
        header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        header.pszText = const_cast<wchar_t *>(Columns[column].header);
        header.cx = Columns[column].width;
        header.iSubItem = column;
        ListView_InsertColumn(list, column, &header);
    }
    for (const HWND entry : {edit1, edit2, edit3})
        SetWindowSubclass(entry, FieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
    for (const HWND entry : {edit1, edit2, edit3, Control(LabeledEdit1)})
        KeepOneLineOfAnyLength(entry);
}

// MulDiv rounds to the nearest pixel: 35 at 120 dpi is 43.75 and gives 44, while 13 is 16.25 and
// gives 16.
int TForm1::Scaled(int pixelsAt96) const {
    return MulDiv(pixelsAt96, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Sizes are given at 96 dpi; the window, its font and its controls follow the monitor's dpi.
void TForm1::ApplyDpi(UINT dpi) {
    dpi_ = dpi;
    const HFONT previous = font_;
    // A negative height asks for the height of the characters without internal leading: -12 at 96
    // dpi, -18 at 144 dpi.
    font_ = CreateFontW(-Scaled(FontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    for (const Placement &placement : Placements)
        SendMessageW(Control(placement.id), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    // Controls keep the font handle they are sent, not a copy, so the old font may go only after
    // every control has the new one.
    if (previous)
        DeleteObject(previous);
    for (int column = 0; column < window_logic::ListColumnCount; ++column)
        ListView_SetColumnWidth(Control(ListView1), column, Scaled(Columns[column].width));

    // Scaled(ClientWidth) and Scaled(ClientHeight) describe the inside of the window; the call
    // below widens the rectangle by caption and borders, which gives it negative left and top
    // values. Hence the size is taken as differences.
    RECT frame{0, 0, Scaled(ClientWidth), Scaled(ClientHeight)};
    AdjustWindowRectExForDpi(&frame, FormStyle, FALSE, FormExStyle, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Called explicitly because no WM_SIZE comes when the size happens to stay the same.
    PlaceControls();
}

void TForm1::PlaceControls() {
    RECT client;
    GetClientRect(window_, &client);
    // Positive when the window is wider than its design size, negative when narrower. At 96 dpi a
    // client width of 526 gives 100: Edit3 grows from 108 to 208, Button1 moves from 345 to 445,
    // and Edit1 stays at 35.
    const int widthGain = client.right - Scaled(ClientWidth);
    for (const Placement &placement : Placements) {
        int left = Scaled(placement.left);
        int width = Scaled(placement.width);
        if (placement.anchor == Anchor::LeftTopRight)
            width += widthGain;
        else if (placement.anchor == Anchor::TopRight)
            left += widthGain;
        MoveWindow(Control(placement.id), left, Scaled(placement.top), width,
                   Scaled(placement.height), TRUE);
    }
}

// The desktop spans all monitors; a window larger than it keeps its left and top edges on it.
void TForm1::ShowCentred() {
    // The user turns to the main window: the alert goes, even where a box of the main window
    // takes the activation.
    if (alertWindow_)
        alertWindow_->Hide();
    KillTimer(window_, OutOfSightCheck);
    application_.Restore();
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    RECT frame;
    GetWindowRect(window_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int desktopLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int desktopTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int left = desktopLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2 - width / 2;
    const int top = desktopTop + GetSystemMetrics(SM_CYVIRTUALSCREEN) / 2 - height / 2;
    SetWindowPos(window_, HWND_TOPMOST, std::max(left, desktopLeft), std::max(top, desktopTop), 0,
                 0, SWP_NOSIZE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    FocusField(Edit1);
}

// The label's words go between the fields laid over it, wherever the font's blanks would put
// them.
void TForm1::DrawLabel1(const DRAWITEMSTRUCT &item) const {
    const RECT &label = item.rcItem;
    FillRect(item.hDC, &label, GetSysColorBrush(COLOR_BTNFACE));
    std::vector<window_logic::Extent> covers;
    for (const ControlId cover : {Edit1, UpDown1, Edit2, UpDown2, Edit3, Button1}) {
        RECT place;
        GetWindowRect(Control(cover), &place);
        // Turns both corners from screen into label coordinates. At 96 dpi Edit1 spans 35 to 65 in
        // the window and the label starts at 8, so its cover is 27 to 57.
        MapWindowPoints(nullptr, item.hwndItem, reinterpret_cast<POINT *>(&place), 2);
        if (place.top < label.bottom && place.bottom > label.top)
            covers.push_back({place.left, place.right});
    }
    // Selected before the layout, because widthOf measures with the font in the device context and
    // must agree with what is drawn. The previous font goes back at the end, as the context
    // belongs to the caller.
    const HGDIOBJ previous = SelectObject(item.hDC, font_);
    const auto widthOf = [&item](const std::string &word) {
        const std::wstring text = Utf16(word);
        SIZE size{};
        GetTextExtentPoint32W(item.hDC, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    for (const window_logic::PlacedWord &word :
         window_logic::LayOutGappedWords(TextOf(Label1), label.right, std::move(covers),
                                         Scaled(window_logic::GappedWordIndent), widthOf)) {
        std::wstring text = Utf16(word.text);
        RECT place{word.left, label.top, word.left + word.width, label.bottom};
        DrawTextW(item.hDC, text.data(), static_cast<int>(text.size()), &place,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    }
    SelectObject(item.hDC, previous);
}

void TForm1::FormCreate() {
    logic_.FormCreate();
    const HWND list = Control(ListView1);
    ListView_DeleteAllItems(list);
    const std::wstring blank = Utf16(schedule::Blank);
    // Every slot gets its row now, because ShowRow changes the text of existing rows and inserts
    // none. The row has to be inserted before its other columns can be filled.
    for (int row = 0; row < schedule::SlotCount; ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t *>(blank.c_str());
        ListView_InsertItem(list, &item);
        for (int column = 1; column < window_logic::ListColumnCount; ++column)
            ListView_SetItemText(list, row, column, item.pszText);
    }
}

void TForm1::WriteCell(int row, int column, std::string_view text) {
    std::wstring wide = Utf16(text);
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = wide.data();
    if (!SendMessageW(list_, LVM_SETITEMTEXTW, row - 1, reinterpret_cast<LPARAM>(&cell)))
        throw std::runtime_error("no such row");
}

// Nobody can see a hidden list, so it is not refreshed: the program then sleeps in the tray
// between minute passes. The list is brought up to date the moment the window shows.
void TForm1::ListShown(bool shown) {
    if (!shown) {
        KillTimer(window_, Timer1);
        return;
    }
    logic_.Timer1Timer(listRows_);
    SetTimer(window_, Timer1, Timer1Interval, nullptr);
}

std::string TForm1::TextOf(int id) const {
    const HWND control = Control(id);
    // One character more than the length leaves room for the terminating null. The reported length
    // may exceed the real one, so the text is cut to the number of characters actually copied; an
    // empty control gives an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

// As the dialog keys do: the field's whole text is selected, so typing replaces it.
void TForm1::FocusField(int id) const {
    SetFocus(Control(id));
    SendMessageW(Control(id), EM_SETSEL, 0, -1);
}

void TForm1::Button1Click() {
    logic_.Button1Click(TextOf(Edit1), TextOf(Edit2), TextOf(Edit3));
}

void TForm1::Button2Click() {
    logic_.Button2Click(TextOf(LabeledEdit1));
}

void TForm1::ListView1Click() {
    const HWND list = Control(ListView1);
    // Starting from -1 searches from the first row. A click on empty space leaves nothing
    // selected, and the number field then keeps its text.
    const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (selected < 0)
        return;
    wchar_t number[64] = {};
    ListView_GetItemText(list, selected, 0, number, static_cast<int>(std::size(number)));
    // Button2Click reads the task number from this field, so a click on a row prepares its
    // deletion without starting it.
    SetWindowTextW(Control(LabeledEdit1), number);
}

void TForm1::Timer2Timer() {
    // The timer runs from the constructor on, while the alert window is attached only after both
    // forms are built; a tick in between is dropped.
    if (alertWindow_)
        logic_.Timer2Timer(*alertWindow_);
}

// The alert window goes, its lines kept for the next alert, when the user turns to the main
// window on the screen. Out of sight or minimised, the main window is activated by a box of its
// own that closed, and the alert, still waiting, gets the activation.
void TForm1::FormActivate() {
    if (!alertWindow_)
        return;
    RECT frame;
    GetWindowRect(window_, &frame);
    if (!IsIconic(window_) && frame.bottom > GetSystemMetrics(SM_YVIRTUALSCREEN))
        alertWindow_->Hide();
    else
        alertWindow_->TakeActivation();
}

// The control that had the keyboard gets it back when the window is active again, as in a
// dialog; the window itself takes no keys.
void TForm1::RememberFocus() {
    const HWND focus = GetFocus();
    // Focus outside this window's children leaves the earlier choice in place.
    if (focus && IsChild(window_, focus))
        focusedControl_ = focus;
}

void TForm1::RestoreFocus() const {
    SetFocus(focusedControl_ && IsWindowEnabled(focusedControl_) ? focusedControl_
                                                                 : Control(Edit1));
}

// Left edge, size and visibility stay as they are: a hidden window stays hidden.
void TForm1::MoveOutOfSight() {
    RECT frame;
    GetWindowRect(window_, &frame);
    SetWindowPos(window_, nullptr, frame.left, OutOfSightTop, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Reusing the timer id replaces a wait still running, so after several moves in a row only the
    // last one is checked.
    SetTimer(window_, OutOfSightCheck, OutOfSightAnswerWait, nullptr);
}

// Under Wine the window manager has the last word on a window's place; Windows itself takes the
// move as it is.
void TForm1::MinimiseIfOnScreen() {
    // Windows timers repeat until they are killed; this one is wanted once per move.
    KillTimer(window_, OutOfSightCheck);
    if (!IsWindowVisible(window_) || IsIconic(window_))
        return;
    RECT frame;
    GetWindowRect(window_, &frame);
    // With the desktop's top at 0, a window 400 high moved to -1000 ends at -600 and is left
    // alone; put back at 0 it ends at 400 and is minimised. The no-activate form leaves the active
    // window as it is.
    if (frame.bottom > GetSystemMetrics(SM_YVIRTUALSCREEN))
        ShowWindow(window_, SW_SHOWMINNOACTIVE);
}

// Every close arrives here. Until the exit is confirmed it only hides the window, and the
// program goes on counting down in the tray.
void TForm1::FormClose() {
    ShowWindow(window_, SW_HIDE);
    // Without this, a window closed while the program is minimised would reappear at the next
    // restore.
    application_.Forget(window_);
    if (Tag == ExitTag)
        DestroyWindow(window_);
}

void TForm1::N1Click() {
    ShowCentred();
}

void TForm1::N2Click() {
    if (!logic_.ConfirmExit())
        return;
    // Set before the message is sent: WM_CLOSE leads straight to FormClose, which reads Tag. The
    // window has been destroyed by the time SendMessageW returns.
    Tag = ExitTag;
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

void TForm1::AddTrayIcon() const {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    // Window and id together identify the icon; RemoveTrayIcon must give the same pair.
    icon.hWnd = window_;
    icon.uID = TrayIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = TrayIconMessage;
    icon.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ClockIcon));
    // Copies at most the size of the tip field, terminator included, so a longer title is cut.
    lstrcpynW(icon.szTip, ApplicationTitle, static_cast<int>(std::size(icon.szTip)));
    Shell_NotifyIconW(NIM_ADD, &icon);
}

void TForm1::RemoveTrayIcon() const {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = TrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &icon);
}

// Only the right button opens the menu, where the pointer was released. The menu belongs to the
// application window, so that this window is not activated by it.
void TForm1::TrayIconEvent(UINT mouseMessage) {
    if (mouseMessage != WM_RBUTTONUP)
        return;
    POINT pointer;
    GetCursorPos(&pointer);
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, N1, L"显示主窗口");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, N2, L"退出");
    const UINT chosen = application_.TrackMenu(menu, pointer);
    DestroyMenu(menu);
    if (chosen == N1)
        N1Click();
    else if (chosen == N2)
        N2Click();
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam == 0 && wParam == N1) // the tray menu's items, as the tests post them
            N1Click();
        else if (lParam == 0 && wParam == N2)
            N2Click();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == Button1)
            Button1Click();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == Button2)
            Button2Click();
        return 0;
    case WM_NOTIFY: {
        const auto *notice = reinterpret_cast<const NMHDR *>(lParam);
        if (notice->idFrom == ListView1 && notice->code == NM_CLICK)
            ListView1Click();
        return 0;
    }
    case WM_TIMER:
        if (wParam == Timer1)
            logic_.Timer1Timer(listRows_);
        else if (wParam == Timer2)
            Timer2Timer();
        else if (wParam == OutOfSightCheck)
            MinimiseIfOnScreen();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            RememberFocus();
            return 0;
        }
        FormActivate();
        if (!HIWORD(wParam)) // not minimised
            RestoreFocus();
        return 0;
    case WM_SIZE:
        PlaceControls();
        return 0;
    case WM_DRAWITEM:
        if (wParam == Label1)
            DrawLabel1(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_WINDOWPOSCHANGED: {
        const UINT flags = reinterpret_cast<const WINDOWPOS *>(lParam)->flags;
        if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) {
            ListShown(flags & SWP_SHOWWINDOW);
            application_.FormsChanged();
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }
    case WM_SYSCOMMAND: // the minimise box minimises the program, the alert window too
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            application_.Minimise();
            return 0;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_DPICHANGED: {
        const RECT &suggested = *reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE:
        FormClose();
        return 0;
    case WM_QUERYENDSESSION: // never objects, asks nothing
        session_.On(window_logic::SessionEvent::EndQueried);
        return TRUE;
    case WM_ENDSESSION: // the end ends the program at once; a refused log-off changes nothing
        if (session_.On(wParam ? window_logic::SessionEvent::Ended
                               : window_logic::SessionEvent::EndCancelled))
            DestroyWindow(window_);
        return 0;
    case TrayIconMessage:
        TrayIconEvent(LOWORD(lParam));
        return 0;
    case WM_DESTROY:
        RemoveTrayIcon();
        if (font_)
            DeleteObject(font_);
        PostQuitMessage(0);
        return 0;
    default:
        if (message == taskbarCreated_) {
            AddTrayIcon();
            return 0;
        }
        if (message == showMainWindow_) {
            N1Click();
            return MainWindowShown;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// Runs for each message of a subclassed field. Like FormWindowProc it keeps exceptions from
// crossing the system's dispatch: RunHandler deals with the failure and the message is answered
// with 0.
LRESULT CALLBACK TForm1::FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR form) {
    auto &self = *reinterpret_cast<TForm1 *>(form);
    LRESULT result = 0;
    window_logic::RunHandler(
        self.dialogs_, [&] { result = self.HandleFieldMessage(field, message, wParam, lParam); });
    return result;
}

// The entry fields' keys: Edit1KeyPress, Edit2KeyPress and Edit3KeyPress on each character, and
// Edit1Exit, Edit2Exit when the focus moves to another control of the window.
LRESULT TForm1::HandleFieldMessage(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    const int id = GetDlgCtrlID(field);
    switch (message) {
    case WM_GETDLGCODE: {
        // Enter belongs to the fields, not to the dialog keys.
        const LRESULT code = DefSubclassProc(field, message, wParam, lParam);
        const auto *key = reinterpret_cast<const MSG *>(lParam);
        // IsDialogMessageW in wWinMain asks with the pending message in lParam; other callers may
        // pass null. Claiming only Enter lets its WM_CHAR arrive here while Tab still moves
        // between the controls.
        return key && key->wParam == VK_RETURN ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_CHAR: {
        char32_t key = static_cast<char32_t>(wParam);
        const bool held = (lParam & KeyWasDown) != 0;
        if (id == Edit3) {
            if (window_logic::TaskFieldKeyPress(key, held) ==
                window_logic::KeyFollowUp::ClickButton1)
                Button1Click();
            // The character goes on to the edit control whether or not it triggered the button.
            return DefSubclassProc(field, message, wParam, lParam);
        }
        if (window_logic::CountFieldKeyPress(key, held) ==
            window_logic::KeyFollowUp::FocusNextField)
            FocusField(id == Edit1 ? Edit2 : Edit3);
        // NoKey means the character is swallowed; otherwise the original one goes to the edit
        // control.
        return key == window_logic::NoKey ? 0 : DefSubclassProc(field, message, wParam, lParam);
    }
    case WM_KILLFOCUS: {
        const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
        const HWND next = reinterpret_cast<HWND>(wParam);
        // The window gaining the focus is null or foreign when the user switches to another
        // program, and the half-typed number is then left alone. An empty result from
        // CountFieldExit also leaves the text unchanged.
        if (id != Edit3 && next && IsChild(window_, next))
            if (const auto text = window_logic::CountFieldExit(TextOf(id)))
                SetWindowTextW(field, Utf16(*text).c_str());
        return result;
    }
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message a window gets, and a subclass has to be removed before
        // its window is gone.
        RemoveWindowSubclass(field, FieldProc, 0);
        return DefSubclassProc(field, message, wParam, lParam);
    default:
        return DefSubclassProc(field, message, wParam, lParam);
    }
}

} // namespace win32
