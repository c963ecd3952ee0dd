// SPDX-License-Identifier: MIT
#include "window_logic/error_report.h"

namespace window_logic {

// Every byte of a character outside ASCII is 0x80 or above, so in UTF-8 the last byte, taken
// unsigned, is above "." exactly when the last character's code is. Taken as a signed char it
// would be negative, and a Chinese message would lose its full stop.
std::string ErrorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace window_logic
