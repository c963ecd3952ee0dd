// SPDX-License-Identifier: MIT
#include "schedule/int_text.h"

#include <algorithm>

namespace schedule {

namespace {

// Text is converted in one pass: ParseIntText skips blanks, takes the sign, picks the base from
// the prefix and has Magnitude accumulate the digits under a limit. Failure travels up as nullopt
// until TextToInt turns it into an exception. This lookup serves both bases, so Magnitude also has
// to refuse digits too large for its base.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix that starts `rest`, or 0 when it is decimal.
std::size_t HexPrefixLength(std::string_view rest) {
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        return 2;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        return 1;
    return 0;
}

// Magnitude of the digits, or nullopt when they are missing, malformed or exceed `limit`.
std::optional<std::uint64_t> Magnitude(std::string_view digits, int base, std::uint64_t limit) {
    // Reached by texts such as "-" or "$", where nothing follows the sign or prefix.
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so the value is at most 32 bits wide before the next
        // multiplication and cannot wrap, however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

} // namespace

EConvertError::EConvertError(std::string_view text)
    : std::runtime_error("''" + std::string(text) + "'' is not a valid integer value") {}

std::optional<std::int32_t> ParseIntText(std::string_view text) {
    // For an empty or all-blank text the search returns npos, which substr would throw on; the min
    // turns it into an empty rest, refused later as having no digits.
    std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }

    if (const std::size_t prefix = HexPrefixLength(rest); prefix > 0) {
        const auto pattern = Magnitude(rest.substr(prefix), 16, 0xFFFFFFFFu);
        if (!pattern)
            return std::nullopt;
        // The digits are a two's-complement bit pattern; unsigned negation keeps it defined.
        const auto bits = static_cast<std::uint32_t>(*pattern);
        // "-$1" gives 0 - 1 = FFFFFFFF, which is -1.
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }

    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    const auto magnitude = Magnitude(rest, 10, limit);
    if (!magnitude)
        return std::nullopt;
    const auto signedValue = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -signedValue : signedValue);
}

std::int32_t TextToInt(std::string_view text) {
    if (const auto value = ParseIntText(text))
        return *value;
    throw EConvertError(text);
}

std::string IntToText(std::int32_t value) {
    return std::to_string(value);
}

} // namespace schedule
