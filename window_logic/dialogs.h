// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace window_logic {

// The program's message boxes, texts in UTF-8. Each edition shows them with its own toolkit;
// tests answer for the user.
class Dialogs {
public:
    // Plain notice: caption = application title, no icon, one "OK" button for Enter and Esc.
    virtual void ShowNotice(const std::string &text) = 0;

    // Application error report of a failure's message: caption = application title, stop icon,
    // one OK button. The box shows ErrorReportText(message).
    virtual void ShowErrorReport(const std::string &message) = 0;

    // Question box with Yes and No, No preselected. True when the user answers Yes.
    virtual bool AskYesNo(const std::string &caption, const std::string &text) = 0;

    // A question of AskYesNo waits for its answer.
    virtual bool QuestionOpen() const = 0;

protected:
    ~Dialogs() = default;
};

} // namespace window_logic
