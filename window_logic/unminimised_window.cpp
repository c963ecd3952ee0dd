// SPDX-License-Identifier: MIT
#include "window_logic/unminimised_window.h"

namespace window_logic {

WhenMinimised AfterMinimiseRequest(const MinimiseAnswer &answer) {
    // One that announces the state may be slow to apply it (an effect): its answer stands.
    if (!answer.stillInView || answer.announcesHiddenState)
        return WhenMinimised::Done;
    return answer.wayBackWhenHidden ? WhenMinimised::Leave : WhenMinimised::Hide;
}

} // namespace window_logic
