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

} // namespace window_logic
