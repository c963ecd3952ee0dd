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
    void SetOwner(HWND owner) { owner_ = owner; }

    void ShowNotice(const std::string &text) override;
    void ShowErrorReport(const std::string &message) override;
    bool AskYesNo(const std::string &caption, const std::string &text) override;
    bool QuestionOpen() const override { return questionOpen_; }

private:
    HWND owner_ = nullptr;
    bool questionOpen_ = false;
};

} // namespace win32
