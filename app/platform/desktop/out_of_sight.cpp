// SPDX-License-Identifier: MIT
#include "platform/desktop/out_of_sight.h"

#include "platform/desktop/window_frame.h"

#include <QEvent>
#include <QWidget>

#include <chrono>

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
        AwaitOffScreen(window_);
    }
    if (comeBack_)
        MoveFrameTo(window_, comeBack_(window_.frameGeometry().size()));
}

void OutOfSight::Cancel() {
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
