// SPDX-License-Identifier: MIT
#include "schedule/int_text.h"

#include "case_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using schedule::EConvertError;
using schedule::IntToText;
using schedule::TextToInt;

namespace {

// Checks TextToInt and IntToText against fixed tables of texts. One parameterised suite compares
// the value that each accepted text gives; the other demands an EConvertError whose message quotes
// the whole refused text. Cases are named through case_names::Spelled, so two texts in one table
// must not spell alike. IntToText is checked directly, with both ends of the 32-bit range.
struct Accepted {
    const char *text;
    std::int32_t value;
};

// GoogleTest finds this by argument-dependent lookup and shows the text in its output instead of
// the struct's bytes.
void PrintTo(const Accepted &c, std::ostream *out) {
    *out << '"' << c.text << '"';
}

class TextToIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(TextToIntAccepts, GivesTheValue) {
    EXPECT_EQ(TextToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Hex texts may fill all 32 bits and wrap: "$FFFFFFFF" gives -1, and a minus before it turns that
// into 1. "-$80000000" stays INT32_MIN, whose negation does not fit.
INSTANTIATE_TEST_SUITE_P(
    IntegerTexts, TextToIntAccepts,
    testing::Values(Accepted{"0", 0}, Accepted{"7", 7}, Accepted{"007", 7}, Accepted{"+7", 7},
                    Accepted{"-7", -7}, Accepted{"-0", 0}, Accepted{"   7", 7}, Accepted{" -7", -7},
                    Accepted{"2147483647", 2147483647}, Accepted{"-2147483648", INT32_MIN},
                    Accepted{"0002147483647", 2147483647}, Accepted{"$A", 10}, Accepted{"$a", 10},
                    Accepted{"xff", 255}, Accepted{"XFF", 255}, Accepted{"0x10", 16},
                    Accepted{"0X10", 16}, Accepted{"-$A", -10}, Accepted{"+0x1f", 31},
                    Accepted{"$7FFFFFFF", INT32_MAX}, Accepted{"$80000000", INT32_MIN},
                    Accepted{"$FFFFFFFF", -1}, Accepted{"-$FFFFFFFF", 1},
                    Accepted{"-$80000000", INT32_MIN}, Accepted{"$000000000A", 10},
                    Accepted{"  $1", 1}),
    [](const auto &info) { return case_names::Spelled(info.param.text); });

class TextToIntRejects : public testing::TestWithParam<const char *> {};

TEST_P(TextToIntRejects, WithTheQuotedWholeText) {
    const std::string text = GetParam();
    try {
        TextToInt(text);
        FAIL() << '"' << text << "\" was accepted";
    } catch (const EConvertError &error) {
        EXPECT_EQ(std::string(error.what()), "''" + text + "'' is not a valid integer value");
    }
}

// Blanks may lead but not trail, and a tab or newline does not count as a leading blank. Decimals
// stop at the signed range, so "2147483648" fails although "$80000000" is accepted.
INSTANTIATE_TEST_SUITE_P(NonIntegerTexts, TextToIntRejects,
                         testing::Values("", " ", "   ", "7 ", "7\t", "\t7", "\n7", "1 2", "- 7",
                                         "+-7", "--7", "+", "-", "abc", "7a", "1.5", "1e3",
                                         "2147483648", "-2147483649", "99999999999999999999", "$",
                                         "x", "0x", "$G", "$100000000", "$-1", "0x 1", "00x5",
                                         "$FFFFFFFF ", "\xe4\xb8\x83", "7\xe4\xb8\x83"),
                         [](const auto &info) { return case_names::Spelled(info.param); });

TEST(IntToText, PlainDecimal) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-1), "-1");
    EXPECT_EQ(IntToText(59), "59");
    EXPECT_EQ(IntToText(100), "100");
    EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
    EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
}

} // namespace
