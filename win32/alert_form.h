// SPDX-License-Identifier: MIT
#pragma once

#include "mci_player.h"
#include "winmm_commands.h"

#include "schedule/alert_sink.h"
#include "window_logic/alert_window.h"

#include <windows.h>

#include <string>

namespace win32 {

class ApplicationWindow;
class MessageBoxes;
class TForm1;

// The alert window Form2: a red banner that unfolds to show the alert lines, kept in front of
// every other window while shown, with the reminder sound looping for as long as it is shown.
// The sound and the tick are window_logic::AlertWindow; this class is the window they act on.
// One native window serves the whole run: closing it only hides it.
class TForm2 final : public schedule::AlertSink, private window_logic::AlertWindowView {
public:
    // The main window is moved out of sight by each alert. The reminder sound is checked at once.
    TForm2(HINSTANCE instance, ApplicationWindow &application, TForm1 &mainWindow,
           MessageBoxes &dialogs);
    ~TForm2();
    TForm2(const TForm2 &) = delete;
    TForm2 &operator=(const TForm2 &) = delete;

    HWND Handle() const { return window_; }

    void DeliverAlert(const std::string &AlertLine) override;

    // The main window has become active: the alert is put away, its lines kept.
    void Hide() const;

    // The main window was activated out of sight, by a box of its own that closed: the alert,
    // if shown, takes the activation once that activation has been handled.
    void TakeActivation() const;

private:
    template <typename Form> friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void ApplyDpi(UINT dpi);
    int Scaled(int pixelsAt96) const;
    void SetContentHeight(int contentHeight);
    int ContentHeight() const;
    void CentreInWorkArea() const;
    void ShowInFront(bool activate);
    HBRUSH ControlColours(HWND control, HDC context) const;

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void Panel1Click();
    void FormClose();

    bool IsShown() const override;
    void KeepInFront() override;
    void RingBell() override;

    ApplicationWindow &application_;
    TForm1 &mainWindow_;
    MessageBoxes &dialogs_;
    WinmmCommands mci_;
    MciPlayer MediaPlayer1{mci_, GetTickCount64};
    window_logic::AlertWindow logic_;
    HWND window_ = nullptr;
    HWND Memo1 = nullptr;
    HWND Panel1 = nullptr;
    HWND Panel2 = nullptr;
    std::wstring lines_;
    HFONT bannerFont_ = nullptr;
    HFONT memoFont_ = nullptr;
    HBRUSH bannerBrush_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    bool firstShowing_ = true;
    bool runsUnderWine_;
};

} // namespace win32
