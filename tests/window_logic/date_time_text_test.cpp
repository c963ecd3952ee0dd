// SPDX-License-Identifier: MIT
#include "window_logic/clock.h"

#include <gtest/gtest.h>

namespace {

using window_logic::DateTimeText;
using window_logic::TimeOfDay;

// Only 00:00:00 leaves the time out; any other second of the day shows it, after one blank.
TEST(DateTimeText, TheDateThenTheLongTimeUnlessItIsMidnight) {
    const struct {
        TimeOfDay time;
        const char *text;
    } cases[] = {
        {{0, 0, 0}, "2025/01/06"},       {{0, 0, 1}, "2025/01/06 LONG"},
        {{0, 1, 0}, "2025/01/06 LONG"},  {{1, 0, 0}, "2025/01/06 LONG"},
        {{12, 0, 0}, "2025/01/06 LONG"}, {{23, 59, 59}, "2025/01/06 LONG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.time.hour) + ":" + std::to_string(c.time.minute) + ":" +
                     std::to_string(c.time.second));
        EXPECT_EQ(DateTimeText("2025/01/06", "LONG", c.time), c.text);
    }
}

} // namespace
