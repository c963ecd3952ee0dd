// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/session.h"

#include <QObject>

#include <functional>

class QGuiApplication;

namespace platform {

// The desktop session's messages (XSMP) as window_logic::SessionEvent: each save, of any type
// and with or without a shutdown, is SaveRequested (Qt's commitDataRequest, which is never
// cancelled and asks the user nothing); the session manager's Die, which Qt hands to the
// application as a Quit event, is Ended. Qt tells nothing of a cancelled shutdown, and none is
// needed: a save changes nothing.
class SessionEvents final : public QObject {
public:
    using Handler = std::function<void(window_logic::SessionEvent)>;

    SessionEvents(QGuiApplication &application, Handler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGuiApplication &application_;
    Handler handler_;
};

} // namespace platform
