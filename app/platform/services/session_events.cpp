// SPDX-License-Identifier: MIT
#include "platform/services/session_events.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace platform {

SessionEvents::SessionEvents(QGuiApplication &application, Handler handler)
    : application_(application)
    , handler_(std::move(handler)) {
    connect(&application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { handler_(window_logic::SessionEvent::SaveRequested); });
    application.installEventFilter(this);
}

// Left to Qt, the Quit event would ask every window to close, and the main window answers a
// close by hiding: the program would outlive its session.
bool SessionEvents::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &application_ || event->type() != QEvent::Quit)
        return false;
    handler_(window_logic::SessionEvent::Ended);
    return true;
}

} // namespace platform
