// SPDX-License-Identifier: MIT
#pragma once

#include "platform/desktop/placement.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>

class QWidget;

namespace platform {

// Takes a window out of sight by moving it above the top of the screen. Window managers keep the
// windows they manage on the screen, wholly or in part, so a window one manages is minimised
// instead, which keeps it on the taskbar. Where nobody is known to manage it, the move is tried
// and the window minimised when it stays on the screen after all. Where the window manager can
// neither minimise it nor move it away and nothing outside the window could bring it back, the
// window is hidden until the program brings it back.
class OutOfSight : public QObject {
    Q_OBJECT

public:
    // The one instance that watches this window, made on first use.
    static OutOfSight &Of(QWidget &window);

    // Where the window is to come back, whatever brings it back (the taskbar, a window list, the
    // program): a minimised window is put there while nobody sees it.
    void ComeBackAt(FramedPlacement::Place place) { comeBack_ = std::move(place); }

    // What the window has once hidden: whether something outside it brings it back (asked at
    // each hiding), and how the program shows it again.
    void WhenHidden(std::function<bool()> wayBack, std::function<void()> bringBack) {
        wayBack_ = std::move(wayBack);
        bringBack_ = std::move(bringBack);
    }

    void MoveTo(int top);
    // What took the window out of sight is over: a window hidden for want of a way back is
    // brought back.
    void BringBackIfHidden();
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
    void minimiseInPlaceOfMove();
    void hideIfStillInView();

    QWidget &window_;
    FramedPlacement::Place comeBack_;
    std::function<bool()> wayBack_;
    std::function<void()> bringBack_;
    bool hiddenForWantOfWayBack_ = false;
    QTimer answerWait_;
    bool watching_ = false;
};

} // namespace platform
