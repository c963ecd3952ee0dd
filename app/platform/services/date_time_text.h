// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/clock.h"

#include <QDateTime>
#include <QLocale>

#include <string>

namespace platform {

// The date of the moment in the locale's short date format, then, unless the time is
// 00:00:00, one blank and the time in the locale's long time shape: hour, separator, two-digit
// minute, separator, two-digit second, with the AM/PM designator in front or behind, set off by
// one blank, where the locale counts 12 hours. Milliseconds and time zones play no part.
QString DateTimeText(const QDateTime &moment, const QLocale &locale);

// The clock behind alert lines: the current local time in the user's formats. The formats are
// read at start-up and again whenever the system announces a change of them.
class LocaleClock final : public window_logic::Clock {
public:
    LocaleClock()
        : locale_(QLocale::system()) {}

    void ReloadFormats() { locale_ = QLocale::system(); }
    std::string NowText() const override;

private:
    QLocale locale_;
};

} // namespace platform
