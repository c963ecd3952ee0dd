// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The program's message boxes. Windows talk to this interface so that tests can answer for the
// user; QtDialogs is the real thing.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Plain notice: caption = application title, no icon, one "OK" button for Enter and Esc.
    virtual void ShowNotice(const QString &text) = 0;

    // Application error report: caption = application title, stop icon, one OK button.
    virtual void ShowErrorReport(const QString &message) = 0;

    // Question box with Yes and No, No preselected. True when the user answers Yes.
    virtual bool AskYesNo(const QString &caption, const QString &text) = 0;
};

// The error report's text: a full stop is added unless the message is empty or ends in a
// character at or below "." (so "abc" and "错误" get one, "abc." and "abc)" do not).
QString ErrorReportText(const QString &message);

// The title bar's room besides the caption, in pixels: the window's icon and its minimise,
// maximise and close buttons with their margins, as the window managers of X11 desktops draw
// them (openbox takes some 80 px, metacity and xfwm4 up to about 110).
inline constexpr int TitleBarReserve = 120;

// The narrowest box whose title bar shows `caption` whole.
int CaptionRoom(const QString &caption);

class QtDialogs final : public Dialogs {
public:
    void ShowNotice(const QString &text) override;
    void ShowErrorReport(const QString &message) override;
    bool AskYesNo(const QString &caption, const QString &text) override;

private:
    // Messages whose report is open right now. A failure that repeats while its report waits
    // (a bad task fails every minute) must not pile up one box per minute.
    QStringList openReports_;
};

} // namespace platform
