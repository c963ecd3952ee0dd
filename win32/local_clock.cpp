// SPDX-License-Identifier: MIT
#include "local_clock.h"

#include "utf.h"

#include <windows.h>

#include <string>

namespace win32 {
namespace {

// Builds the current local time as UTF-8 text in the user's regional format. A single clock
// reading feeds both parts, so date and time cannot fall on different sides of midnight, and a
// part that Windows fails to format comes out empty.
std::wstring Formatted(const SYSTEMTIME &now, bool date) {
    wchar_t text[128] = {};
    const int written =
        date ? GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, text,
                               static_cast<int>(std::size(text)), nullptr)
             : GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, text,
                               static_cast<int>(std::size(text)));
    return written > 0 ? std::wstring(text) : std::wstring();
}

} // namespace

// Flags 0 give the user's own long time format, whole, as the regional settings show it.
std::string LocalClock::NowText() const {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return window_logic::DateTimeText(Utf8(Formatted(now, true)), Utf8(Formatted(now, false)),
                                      {now.wHour, now.wMinute, now.wSecond});
}

} // namespace win32
