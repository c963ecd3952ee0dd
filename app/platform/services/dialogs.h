// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/dialogs.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// The title bar's room besides the caption, in pixels: the window's icon and its minimise,
// maximise and close buttons with their margins, as the window managers of X11 desktops draw
// them (openbox takes some 80 px, metacity and xfwm4 up to about 110).
inline constexpr int TitleBarReserve = 120;

// The narrowest box whose title bar shows `caption` whole.
int CaptionRoom(const QString &caption);

// The program's message boxes, shown with Qt.
class QtDialogs final : public window_logic::Dialogs {
public:
    // The error report holds up the main window only; the exit question belongs to the alert
    // while it is shown.
    void SetWindows(QWidget &mainWindow, QWidget &alertWindow) {
        mainWindow_ = &mainWindow;
        alertWindow_ = &alertWindow;
    }

    void ShowNotice(const std::string &text) override;
    void ShowErrorReport(const std::string &message) override;
    bool AskYesNo(const std::string &caption, const std::string &text) override;
    bool QuestionOpen() const override { return questionOpen_; }

private:
    // Messages whose report is open right now. A failure that repeats while its report waits
    // (a bad task fails every minute) must not pile up one box per minute.
    QStringList openReports_;
    bool questionOpen_ = false;
    QWidget *mainWindow_ = nullptr;
    QWidget *alertWindow_ = nullptr;
};

} // namespace platform
