// SPDX-License-Identifier: MIT
#include "window_logic/session.h"

namespace window_logic {

// A save says nothing about what comes next: a checkpoint is followed by more work, and a
// log-off's save may be cancelled by another program. Only the end itself is acted on.
bool Session::On(SessionEvent event) {
    if (event == SessionEvent::Ended)
        ended_ = true;
    return ended_;
}

} // namespace window_logic
