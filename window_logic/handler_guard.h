// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/dialogs.h"

#include <exception>
#include <string>
#include <utility>

namespace window_logic {

// Runs one event handler. A failure ends the handler where it happened, keeps what it already
// did, and is shown in the application error report; nothing unwinds into the toolkit's event
// dispatch, which does not support exceptions.
template <typename Handler> void RunHandler(Dialogs &dialogs, Handler &&handler) noexcept {
    std::string failure;
    try {
        std::forward<Handler>(handler)();
        return;
    } catch (const std::exception &error) {
        failure = error.what();
    } catch (...) {
        failure = "未知错误";
    }
    // Reported outside the catch block: the report runs a nested event loop, in which further
    // handlers may fail in turn.
    try {
        dialogs.ShowErrorReport(failure);
    } catch (...) {
    }
}

} // namespace window_logic
