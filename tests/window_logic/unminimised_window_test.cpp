// SPDX-License-Identifier: MIT
#include "window_logic/unminimised_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using window_logic::AfterMinimiseRequest;
using window_logic::MinimiseAnswer;
using window_logic::WhenMinimised;

struct Case {
    MinimiseAnswer answer;
    WhenMinimised expected;
};

// Only a window manager that neither minimises nor says it can, on a desktop with no way back,
// has the program hide the window; every other desktop keeps what it did with the request.
TEST(UnminimisedWindow, HiddenOnlyWhereNothingElseTakesItOutOfSightOrBringsItBack) {
    const std::vector<Case> cases = {
        {{.announcesHiddenState = true, .stillInView = false, .wayBackWhenHidden = false},
         WhenMinimised::Done},
        {{.announcesHiddenState = true, .stillInView = true, .wayBackWhenHidden = false},
         WhenMinimised::Done}, // a slow effect
        {{.announcesHiddenState = true, .stillInView = true, .wayBackWhenHidden = true},
         WhenMinimised::Done},
        {{.announcesHiddenState = false, .stillInView = false, .wayBackWhenHidden = false},
         WhenMinimised::Done}, // minimised without saying so
        {{.announcesHiddenState = false, .stillInView = false, .wayBackWhenHidden = true},
         WhenMinimised::Done},
        {{.announcesHiddenState = false, .stillInView = true, .wayBackWhenHidden = true},
         WhenMinimised::Leave},
        {{.announcesHiddenState = false, .stillInView = true, .wayBackWhenHidden = false},
         WhenMinimised::Hide},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AfterMinimiseRequest(c.answer), c.expected)
            << "announces " << c.answer.announcesHiddenState << ", in view " << c.answer.stillInView
            << ", way back " << c.answer.wayBackWhenHidden;
}

} // namespace
