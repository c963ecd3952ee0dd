// SPDX-License-Identifier: MIT
// The least a Windows program of this kind can cost: a window of the main window's size with
// a report-style list of 100 rows and 4 columns under the program's Chinese headers, rewritten
// every 2 s, a 200-ms timer and a 60-s timer, and nothing else. bench/windows-compare.sh
// measures it beside quorlin.exe under Wine.
//
//   bare_window.exe     (every cell blank, as the program starts)
#include <windows.h>

#include <commctrl.h>

namespace {

constexpr int Rows = 100;
constexpr int Columns = 4;
constexpr UINT_PTR ListTimer = 1, TickTimer = 2, MinuteTimer = 3;

HWND list = nullptr;

void AddColumns() {
    const wchar_t *headers[Columns] = {L"编号", L"小时", L"分钟", L"任务"};
    const int widths[Columns] = {50, 50, 50, 234};
    for (int column = 0; column < Columns; ++column) {
        LVCOLUMNW format{};
        format.mask = LVCF_TEXT | LVCF_WIDTH;
        format.pszText = const_cast<wchar_t *>(headers[column]);
        format.cx = widths[column];
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&format));
    }
    for (int row = 0; row < Rows; ++row) {
        LVITEMW item{};
        item.iItem = row;
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<wchar_t *>(L"");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// Every cell set again, as the program's list refresh does.
void RewriteRows() {
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column) {
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = const_cast<wchar_t *>(L"");
            SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 8,
                               47, 411, 233, window, nullptr, nullptr, nullptr);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        AddColumns();
        SetTimer(window, ListTimer, 2000, nullptr);
        SetTimer(window, TickTimer, 200, nullptr);
        SetTimer(window, MinuteTimer, 60000, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == ListTimer)
            RewriteRows();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BareWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(
        0, L"BareWindow", L"bare window", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        CW_USEDEFAULT, CW_USEDEFAULT, 434, 375, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
