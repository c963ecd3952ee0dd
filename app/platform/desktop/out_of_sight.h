// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

namespace platform {

// Takes a window out of sight by moving it above the top of the screen. Some window managers
// refuse that position and keep part of the window, or all of it, on the screen; the window is
// then minimised instead, which keeps it on the taskbar and is undone the same way as the move.
class OutOfSight : public QObject {
    Q_OBJECT

public:
    // The one instance that watches this window, made on first use.
    static OutOfSight &Of(QWidget &window);

    void MoveTo(int top);
    // The window is shown again on purpose: its next moves are the user's or the program's.
    void Cancel();

    // How long the window manager's answer to a move is waited for before the window's place is
    // judged as it stands. Tests shorten it, so that they need not sleep through it.
    void SetAnswerWait(std::chrono::milliseconds wait) { answerWait_.setInterval(wait); }
    // A move is waiting for the window manager's answer.
    bool AwaitingAnswer() const { return watching_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OutOfSight(QWidget &window);
    void minimiseIfOnScreen();

    QWidget &window_;
    QTimer answerWait_;
    bool watching_ = false;
};

} // namespace platform
