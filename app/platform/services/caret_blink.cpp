// SPDX-License-Identifier: MIT
#include "platform/services/caret_blink.h"

#include <QApplication>
#include <QEvent>

namespace platform {

// The user's rate is read here, before rest() can set it to 0, and it is the value that wake() and
// the destructor put back.
CaretBlinkTimeout::CaretBlinkTimeout(std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , flashTime_(QApplication::cursorFlashTime()) {
    idle_.setSingleShot(true);
    idle_.setInterval(timeout);
    connect(&idle_, &QTimer::timeout, this, &CaretBlinkTimeout::rest);
    qApp->installEventFilter(this);
    idle_.start();
}

CaretBlinkTimeout::~CaretBlinkTimeout() {
    // The flash time belongs to the whole application and would otherwise stay at 0 after this
    // object is gone.
    QApplication::setCursorFlashTime(flashTime_);
}

bool CaretBlinkTimeout::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::WindowActivate:
        wake();
        break;
    default:
        break;
    }
    // The base class returns false, so the watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}

// A flash time of 0 shows the caret steadily.
void CaretBlinkTimeout::rest() {
    QApplication::setCursorFlashTime(0);
}

void CaretBlinkTimeout::wake() {
    if (QApplication::cursorFlashTime() != flashTime_)
        QApplication::setCursorFlashTime(flashTime_);
    // Starting a running timer begins the full interval again, so rest() comes only after an
    // unbroken idle spell.
    idle_.start();
}

} // namespace platform
