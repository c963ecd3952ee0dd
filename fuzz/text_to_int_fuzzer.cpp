// SPDX-License-Identifier: MIT
// Checks TextToInt against a deliberately plain restatement of the integer-text rule.

#include "schedule/int_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>

namespace {

// Each input is treated as one text and evaluated twice, by a regular expression with wide
// arithmetic and by TextToInt; the process aborts when the results differ. An empty optional means
// rejection on both sides, and a rejection's message must match too.
std::optional<std::int32_t> Reference(const std::string &text) {
    static const std::regex shape("^ *([+-]?)(?:([0-9]+)|(?:\\$|x|X|0x|0X)([0-9A-Fa-f]+))$");
    std::smatch match;
    if (!std::regex_match(text, match, shape))
        return std::nullopt;
    const bool negative = match[1] == "-";
    const bool decimal = match[2].matched;
    std::string digits = decimal ? match[2].str() : match[3].str();
    // Strips padding but keeps one digit: "007" becomes "7", and "000", where the search finds
    // nothing, becomes "0". Without this, long zero padding would fail the length test below.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > (decimal ? 10u : 8u))
        return std::nullopt;
    const long long magnitude = std::stoll(digits, nullptr, decimal ? 10 : 16);
    if (decimal) {
        const long long value = negative ? -magnitude : magnitude;
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    // Reads the upper half of the 32-bit range as negative: FFFFFFFF is 4294967295 - 4294967296 =
    // -1.
    const long long pattern = magnitude >= 0x80000000LL ? magnitude - 0x100000000LL : magnitude;
    if (!negative)
        return static_cast<std::int32_t>(pattern);
    // The lowest value has no positive counterpart in 32 bits, so "-$80000000" stays -2147483648.
    return static_cast<std::int32_t>(pattern == INT32_MIN ? pattern : -pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::int32_t> expected = Reference(text);
    std::optional<std::int32_t> actual;
    try {
        actual = schedule::TextToInt(text);
    } catch (const schedule::EConvertError &error) {
        // what() is a C string: a text with a NUL in it is quoted up to the NUL on both sides.
        const std::string message = "''" + text + "'' is not a valid integer value";
        if (std::strcmp(error.what(), message.c_str()) != 0)
            std::abort();
    }
    if (actual != expected)
        std::abort();
    return 0;
}
