// SPDX-License-Identifier: MIT
#include "window_logic/single_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using window_logic::FieldText;

struct Paste {
    std::u16string pasted;
    std::u16string kept;
};

TEST(SingleLineField, APastedTextKeepsItsFirstLine) {
    const std::vector<Paste> pastes = {
        {u"", u""},
        {u"喝水", u"喝水"},
        {u"喝水\n吃药", u"喝水"},
        {u"喝水\r\n吃药", u"喝水"},
        {u"喝水\r吃药", u"喝水"},
        {u"\n吃药", u""},
        {u"喝水\n", u"喝水"},
        {u"a\n\nb\nc", u"a"},
        {u"tab\tand blank ", u"tab\tand blank "}, // only line breaks end the line
    };
    for (std::size_t i = 0; i < pastes.size(); ++i)
        EXPECT_EQ(window_logic::FirstLine(pastes[i].pasted), pastes[i].kept) << "paste " << i;
}

TEST(SingleLineField, AVeryLongLineIsKeptWhole) {
    const std::u16string line(100000, u'字');
    EXPECT_EQ(window_logic::FirstLine(line + u"\nnext").size(), 100000u);
    EXPECT_EQ(window_logic::KeepFirstLineOfInsertion(line, line.size()), std::nullopt);
}

struct Insertion {
    const char *what;
    std::u16string text; // the field's text after the insertion
    std::size_t caret;   // at the insertion's end
    std::optional<FieldText> kept;
};

// "ab|c" with "x\ny" pasted at the caret reads "abx\ny|c": the field is to hold "abx|c", as if
// only the first line had been pasted.
TEST(SingleLineField, AnInsertionKeepsItsFirstLineAndTheTextAroundIt) {
    const std::vector<Insertion> insertions = {
        {"no line break", u"abxc", 3, std::nullopt},
        {"in the middle", u"abx\nyc", 5, FieldText{u"abxc", 3}},
        {"at the end", u"abcx\ny", 6, FieldText{u"abcx", 4}},
        {"at the start", u"x\r\nyabc", 4, FieldText{u"xabc", 1}},
        {"several lines", u"ax\ny\nzb", 6, FieldText{u"axb", 2}},
        {"a break first", u"a\nxb", 3, FieldText{u"ab", 1}},
        {"only a break", u"ab\n", 3, FieldText{u"ab", 2}},
        {"a caret before the break", u"ab\ncd", 1, FieldText{u"ab", 2}},
    };
    for (const Insertion &insertion : insertions)
        EXPECT_EQ(window_logic::KeepFirstLineOfInsertion(insertion.text, insertion.caret),
                  insertion.kept)
            << insertion.what;
}

} // namespace
