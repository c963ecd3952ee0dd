// SPDX-License-Identifier: MIT
#include "window_logic/clock.h"

namespace window_logic {

// Joins two already formatted texts; time only decides whether longTime is appended, so 0, 0, 1
// already includes it.
std::string DateTimeText(const std::string &shortDate, const std::string &longTime,
                         TimeOfDay time) {
    if (time.hour == 0 && time.minute == 0 && time.second == 0)
        return shortDate;
    return shortDate + ' ' + longTime;
}

} // namespace window_logic
