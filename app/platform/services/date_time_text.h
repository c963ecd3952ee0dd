// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/clock.h"

#include <QDateTime>
#include <QLocale>

#include <string>

namespace platform {

// The locale's long time format, whole but for the time zone, which an alert line does not show,
// with the AM/PM designator in the locale's own case.
QString LongTimeFormat(const QLocale &locale);

// The date of the moment in the locale's short date format, then, unless the time is
// 00:00:00, one blank and the time in the locale's long time format (see
// window_logic::DateTimeText). Milliseconds and time zones play no part.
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
