// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/clock.h"

namespace win32 {

// Now in the user's regional short date and long time, read from Windows at each call, so a
// change of the regional settings shows in the next alert line.
class LocalClock final : public window_logic::Clock {
public:
    std::string NowText() const override;
};

} // namespace win32
