// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace window_logic {

// The error report's text: a full stop is added unless the message is empty or its last
// character has a code at or below that of "." (so "abc", "错误" and "why?" get one, "abc.",
// "abc!", "abc)", "a," and "a " do not). The message is UTF-8.
std::string ErrorReportText(std::string_view message);

} // namespace window_logic
