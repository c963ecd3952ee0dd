// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/main_window.h"

#include "schedule/alert_sink.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace win32 {

class MessageBoxes;

// Until the alert window of this edition is built, an alert line is not lost: the lines of a
// countdown pass are shown together in the notice once the pass is over.
class NoticeAlerts final : public schedule::AlertSink {
public:
    void DeliverAlert(const std::string &AlertLine) override { lines_.push_back(AlertLine); }
    std::vector<std::string> Take() { return std::exchange(lines_, {}); }

private:
    std::vector<std::string> lines_;
};

// The main window Form1: the task entry row, the task list and the deletion by number, with the
// behaviour of window_logic::MainWindow behind it.
class TForm1 final : public window_logic::TaskList {
public:
    TForm1(HINSTANCE instance, MessageBoxes &dialogs, const window_logic::Clock &clock);
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    HWND Handle() const { return window_; }

    // Shows the window centred on the desktop, with the focus in the hours field.
    void ShowCentred();

    void ShowRow(int row, const window_logic::ListRow &texts) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR form);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleFieldMessage(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void ApplyDpi(UINT dpi);
    void PlaceControls();
    int Scaled(int pixelsAt96) const;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void ListView1Click();
    void Timer2Timer();
    void FormClose();
    void N1Click();
    void N2Click();

    void AddTrayIcon() const;
    void RemoveTrayIcon() const;
    void TrayIconEvent(UINT mouseMessage);

    HWND Control(int id) const { return GetDlgItem(window_, id); }
    std::string TextOf(int id) const;
    void FocusField(int id) const;

    MessageBoxes &dialogs_;
    window_logic::MainWindow logic_;
    NoticeAlerts alerts_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    int Tag = 0; // ExitTag marks the confirmed exit: only then does a close end the program
    UINT taskbarCreated_ = 0;
};

} // namespace win32
