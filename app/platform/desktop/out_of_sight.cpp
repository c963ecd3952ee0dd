// SPDX-License-Identifier: MIT
#include "platform/desktop/out_of_sight.h"

#include "platform/desktop/window_frame.h"
#include "window_logic/unminimised_window.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <utility>

namespace platform {

namespace {
// The window managers tried answer a move within tens of milliseconds.
constexpr std::chrono::milliseconds DefaultAnswerWait(1000);
} // namespace

OutOfSight &OutOfSight::Of(QWidget &window) {
    if (auto *existing = window.findChild<OutOfSight *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new OutOfSight(window);
}

OutOfSight::OutOfSight(QWidget &window)
    : QObject(&window)
    , window_(window) {
    answerWait_.setSingleShot(true);
    answerWait_.setInterval(DefaultAnswerWait);
    connect(&answerWait_, &QTimer::timeout, this, [this] {
        minimiseIfOnScreen();
        Cancel();
    });
    window_.installEventFilter(this);
}

void OutOfSight::MoveTo(int top) {
    if (hiddenForWantOfWayBack_ && window_.isHidden())
        return;
    // Moved first, the window would show at the top edge until the window manager's answer came.
    if (!window_.isHidden() && ManagedByWindowManager(window_)) {
        minimiseInPlaceOfMove();
        return;
    }
    if (window_.isMinimized())
        return;
    window_.move(window_.x(), top);
    if (window_.isHidden())
        return;
    watching_ = true;
    answerWait_.start();
}

// The window is off the screen when this returns, so that no window shown next comes up while
// it is still in view, and the move that puts it back is not seen.
void OutOfSight::minimiseInPlaceOfMove() {
    Cancel();
    if (!window_.isMinimized()) {
        window_.showMinimized();
        if (!AwaitOffScreen(window_))
            hideIfStillInView();
    }
    if (comeBack_ && !hiddenForWantOfWayBack_)
        MoveFrameTo(window_, comeBack_(window_.frameGeometry().size()));
}

// Unmapped, the window is out of sight whatever the window manager makes of minimising.
void OutOfSight::hideIfStillInView() {
    const window_logic::MinimiseAnswer answer{
        .announcesHiddenState = AnnouncesMinimisedState(),
        .stillInView = true,
        // A window the program cannot bring back is left as it is.
        .wayBackWhenHidden = !bringBack_ || (wayBack_ && wayBack_()),
    };
    if (window_logic::AfterMinimiseRequest(answer) != window_logic::WhenMinimised::Hide)
        return;
    window_.hide();
    // Such a window manager puts a window mapped again where it pleases, a shadow's width off
    // the last place at each showing; a new native window is placed as the program asks.
    if (QWindow *native = window_.windowHandle())
        native->destroy();
    hiddenForWantOfWayBack_ = true;
}

void OutOfSight::BringBackIfHidden() {
    if (!std::exchange(hiddenForWantOfWayBack_, false) || !window_.isHidden())
        return;
    bringBack_();
}

void OutOfSight::Cancel() {
    hiddenForWantOfWayBack_ = false;
    watching_ = false;
    answerWait_.stop();
}

void OutOfSight::minimiseIfOnScreen() {
    if (!watching_ || window_.isHidden() || window_.isMinimized())
        return;
    if (window_.frameGeometry().intersects(DesktopRect())) {
        Cancel();
        window_.showMinimized();
    }
}

bool OutOfSight::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::WindowStateChange))
        minimiseIfOnScreen();
    return QObject::eventFilter(watched, event);
}

} // namespace platform
