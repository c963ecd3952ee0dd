// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/list_cells.h"
#include "window_logic/main_window.h"
#include "window_logic/session.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

class ApplicationWindow;
class MessageBoxes;
class TForm2;

// The main window Form1: the task entry row, the task list and the deletion by number, with the
// behaviour of window_logic::MainWindow behind it.
class TForm1 final : public window_logic::ListCells {
public:
    // Owned by the application window, which carries the taskbar button.
    TForm1(HINSTANCE instance, ApplicationWindow &application, MessageBoxes &dialogs,
           const window_logic::Clock &clock);
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    HWND Handle() const { return window_; }

    // The countdown's alerts go to the alert window, which is hidden whenever this window
    // becomes active.
    void AttachAlertWindow(TForm2 &alertWindow) { alertWindow_ = &alertWindow; }

    // Shows the window centred on the desktop, with the focus in the hours field.
    void ShowCentred();

    // Moves the window above the top of the screen, as an alert does; where the window manager
    // keeps it on the screen, it is minimised instead.
    void MoveOutOfSight();

    void WriteCell(int row, int column, std::string_view text) override;

private:
    template <typename Form> friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR form);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleFieldMessage(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void ApplyDpi(UINT dpi);
    void PlaceControls();
    int Scaled(int pixelsAt96) const;

    void DrawLabel1(const DRAWITEMSTRUCT &item) const;
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void ListView1Click();
    void Timer2Timer();
    void ListShown(bool shown);
    void FormActivate();
    void RememberFocus();
    void RestoreFocus() const;
    void MinimiseIfOnScreen();
    void FormClose();
    void N1Click();
    void N2Click();

    void AddTrayIcon() const;
    void RemoveTrayIcon() const;
    void TrayIconEvent(UINT mouseMessage);

    HWND Control(int id) const { return GetDlgItem(window_, id); }
    std::string TextOf(int id) const;
    void FocusField(int id) const;

    ApplicationWindow &application_;
    MessageBoxes &dialogs_;
    window_logic::MainWindow logic_;
    window_logic::ChangedCells listRows_{*this};
    TForm2 *alertWindow_ = nullptr;
    HWND window_ = nullptr;
    HWND list_ = nullptr; // looked up once: each lookup is a call into the window system
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    int Tag = 0; // ExitTag marks the confirmed exit: only then does a close end the program
    UINT taskbarCreated_ = 0;
    UINT showMainWindow_ = 0; // a later start asks for the main window
    window_logic::Session session_;
    HWND focusedControl_ = nullptr;
};

} // namespace win32
