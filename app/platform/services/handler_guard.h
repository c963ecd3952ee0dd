// SPDX-License-Identifier: MIT
#pragma once

#include "platform/services/dialogs.h"

#include <exception>
#include <utility>

namespace platform {

// Runs one event handler. A failure ends the handler where it happened, keeps what it already
// did, and is shown in the application error report; nothing may unwind into Qt's event
// dispatch, which does not support exceptions.
template <typename Handler> void RunHandler(Dialogs &dialogs, Handler &&handler) noexcept {
    QString failure;
    try {
        std::forward<Handler>(handler)();
        return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    // Reported outside the catch block: the report runs a nested event loop.
    try {
        dialogs.ShowErrorReport(failure);
    } catch (...) {
    }
}

} // namespace platform
