// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/dialogs.h"

#include <windows.h>

namespace win32 {

// The application title: the caption of the notice and of the error report.
inline constexpr wchar_t ApplicationTitle[] = L"30Quorlin";

// The program's message boxes as Win32 message boxes, modal to the main window.
class MessageBoxes final : public window_logic::Dialogs {
public:
    // The main window owns the notice and the error report, which hold it up alone.
    void SetOwner(HWND owner) { owner_ = owner; }
    // The exit question belongs to the alert window while it is shown.
    void SetAlertWindow(HWND alert) { alert_ = alert; }

    void ShowNotice(const std::string &text) override;
    void ShowErrorReport(const std::string &message) override;
    bool AskYesNo(const std::string &caption, const std::string &text) override;
    bool QuestionOpen() const override { return questionOpen_; }

private:
    HWND owner_ = nullptr;
    HWND alert_ = nullptr;
    bool questionOpen_ = false;
};

} // namespace win32
