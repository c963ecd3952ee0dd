// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace schedule {

// Raised when a text is not an integer text. The message quotes the whole text converted.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(std::string_view text);
};

// The integer-text rule: leading U+0020 blanks, one optional sign, then decimal digits or a
// hexadecimal prefix ("$", "x", "X", "0x", "0X") with hexadecimal digits, and nothing after.
// Decimal values must fit in 32 bits; hexadecimal ones are 32-bit two's-complement patterns.
std::optional<std::int32_t> ParseIntText(std::string_view text);

// ParseIntText, failing with EConvertError.
std::int32_t TextToInt(std::string_view text);

// Plain decimal, "-" for negatives, no leading zeros or separators.
std::string IntToText(std::int32_t value);

} // namespace schedule
