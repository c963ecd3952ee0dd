// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace window_logic {

// The clock behind alert lines: the current local date and time in the user's formats.
class Clock {
public:
    virtual std::string NowText() const = 0;

protected:
    ~Clock() = default;
};

struct TimeOfDay {
    int hour;
    int minute;
    int second;
};

// The date and time of an alert line, as every edition writes it: the date in the user's short
// date format, then, unless the time is 00:00:00, one blank and the time in the user's long time
// format, whole (its own separators, units and AM/PM designator). Milliseconds play no part, so
// within the first second after midnight the text is the date alone.
std::string DateTimeText(const std::string &shortDate, const std::string &longTime, TimeOfDay time);

} // namespace window_logic
