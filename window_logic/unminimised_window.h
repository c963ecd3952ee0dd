// SPDX-License-Identifier: MIT
#pragma once

namespace window_logic {

// What a window manager did with a request to minimise a window, and what the user has left.
struct MinimiseAnswer {
    // The window manager lists a hidden (minimised) state among the states it supports.
    bool announcesHiddenState;
    // The window was still on the screen a while after the request.
    bool stillInView;
    // Something outside the window can bring it back once it is hidden: an icon in a
    // notification area.
    bool wayBackWhenHidden;
};

enum class WhenMinimised {
    Done,  // out of sight, as asked, or to be left to a window manager that says it minimises
    Hide,  // hidden, and shown again by the program itself once it is no longer in the way
    Leave, // left in view: hidden, the window could be brought back from outside
};

// A window manager that has no minimised state and leaves the window in view keeps it in the
// way; hidden, a window with no way back would be lost unless the program brings it back.
WhenMinimised AfterMinimiseRequest(const MinimiseAnswer &answer);

} // namespace window_logic
