// SPDX-License-Identifier: MIT
#include "platform/desktop/placement.h"

#include "platform/desktop/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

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
    const bool visible = window_.isVisible();
    putBackWhenActive_ = !(frameKnown && visible);
    if (visible) {
        moveWindow();
        return;
    }
    // A window shown before: what the toolkit believes of its place and of its frame can be
    // stale once it was hidden, and a move of its own would go wrong.
    if (lastFrame_ && PlaceFrameAtNextMap(window_, placeFor(window_.size().grownBy(*lastFrame_))))
        return;
    if (frameKnown) {
        moveWindow();
        return;
    }
    // Placed by its outer size before it maps, the window shows at its place at once. The
    // client area is placed, not the frame: the toolkit would take the frame to be unknown.
    if (const auto frame = FrameBeforeShowing(window_)) {
        const QPoint framePlace = placeFor(window_.size().grownBy(*frame));
        window_.setGeometry(
            QRect(framePlace + QPoint(frame->left(), frame->top()), window_.size()));
        return;
    }
    // Placed by its client area, the window is centred when the window manager keeps the centre
    // as it adds the frame.
    moveWindow();
    KeepCentreAtNextMap(window_);
}

// Read on the X server: the toolkit learns of the user's moves and the window manager's later.
void FramedPlacement::KeepWhereItIs() {
    const auto frame = FrameOnScreen(window_);
    kept_ = frame ? frame->topLeft() : window_.frameGeometry().topLeft();
}

QPoint FramedPlacement::placeFor(const QSize &outerSize) const {
    return kept_ ? *kept_ : place_(outerSize);
}

void FramedPlacement::moveWindow() {
    window_.move(placeFor(window_.frameGeometry().size()));
}

// A window manager may put a window elsewhere than asked: metacity and mutter put a box that
// belongs to no window beside the focused one, and one slow to tell the frame beforehand had the
// window placed by a guess. One pixel off is a window manager's rounding of half an odd frame.
void FramedPlacement::putBackIfElsewhere() {
    const auto frame = FrameOnScreen(window_);
    if (!frame) {
        moveWindow();
        return;
    }
    const QPoint place = placeFor(frame->size());
    const QPoint off = place - frame->topLeft();
    if (std::abs(off.x()) > 1 || std::abs(off.y()) > 1)
        MoveFrameTo(window_, place);
}

bool FramedPlacement::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Hide:
        if (auto frame = FrameAnnounced(window_))
            lastFrame_ = frame;
        break;
    default:
        break;
    }
    if (event->type() == QEvent::WindowActivate && putBackWhenActive_) {
        putBackWhenActive_ = false;
        putBackIfElsewhere();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
