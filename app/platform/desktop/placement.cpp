// SPDX-License-Identifier: MIT
#include "platform/desktop/placement.h"

#include "platform/desktop/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

QRect DesktopRect() {
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop;
}

QPoint CentredOnDesktop(const QRect &desktop, const QSize &outerSize) {
    const int left = desktop.left() + desktop.width() / 2 - outerSize.width() / 2;
    const int top = desktop.top() + desktop.height() / 2 - outerSize.height() / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

FramedPlacement::FramedPlacement(QWidget &window, Place place)
    : QObject(&window)
    , window_(window)
    , place_(std::move(place)) {
    window_.installEventFilter(this);
}

void FramedPlacement::Apply() {
    const bool frameKnown = window_.frameGeometry() != window_.geometry();
    if (frameKnown || window_.isVisible()) {
        moveWindow();
        repeatWhenActive_ = !frameKnown;
        return;
    }
    // Placed by its outer size before it maps, the window shows at its place at once. The
    // client area is placed, not the frame: the toolkit would take the frame to be unknown.
    if (const auto frame = FrameBeforeShowing(window_)) {
        const QPoint framePlace = place_(window_.size().grownBy(*frame));
        window_.setGeometry(
            QRect(framePlace + QPoint(frame->left(), frame->top()), window_.size()));
        repeatWhenActive_ = false;
        return;
    }
    // Placed by its client area, the window is centred when the window manager keeps the centre
    // as it adds the frame. One that can tell the frame but was slow to answer is left to place
    // it again once the window is active.
    moveWindow();
    repeatWhenActive_ = !KeepCentreAtNextMap(window_);
}

void FramedPlacement::moveWindow() {
    window_.move(place_(window_.frameGeometry().size()));
}

bool FramedPlacement::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_ && event->type() == QEvent::WindowActivate && repeatWhenActive_) {
        repeatWhenActive_ = false;
        moveWindow();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
