// SPDX-License-Identifier: MIT
#include "window_logic/gapped_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using window_logic::Extent;
using window_logic::LayOutGappedWords;
using window_logic::PlacedWord;

// Ten pixels a character, whatever its UTF-8 length.
int TenPerCharacter(const std::string &word) {
    int characters = 0;
    // Counts only the bytes that begin a character: in UTF-8 the later bytes of a character have
    // the form 10xxxxxx. "定时" is six bytes but two characters, so it measures 20.
    for (const char byte : word)
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return 10 * characters;
}

// One row of the table: the text and geometry handed to the layout, and the words it must return,
// in that order. A cover is a left and a right edge in the label's pixels.
struct LayoutCase {
    const char *what;
    const char *text;
    int labelWidth;
    std::vector<Extent> covers;
    std::vector<PlacedWord> placed;
};

// Names the case in failure reports; without it they would show the table row's bytes.
void PrintTo(const LayoutCase &layout, std::ostream *out) {
    *out << layout.what;
}

// Plain lookup finds this from the test below, but gtest's own comparison templates would search
// window_logic instead, so the test applies == itself and does not use EXPECT_EQ.
bool operator==(const PlacedWord &a, const PlacedWord &b) {
    return a.text == b.text && a.left == b.left && a.width == b.width;
}

// The indent is 4, so a word after the cover {30, 60} starts at 64. It gives way when the word
// would overrun: "bbbbb" is 50 wide and 54 + 50 passes the label's 100, so it starts at 50.
const LayoutCase LayoutCases[] = {
    {"each word after its control, indented; the first from the label's start",
     "定时     小时     分钟，去做",
     300,
     {{30, 60}, {110, 140}},
     {{"定时", 0, 20}, {"小时", 64, 20}, {"分钟，去做", 144, 50}}},
    {"covers in any order, overlapping ones as one",
     "a   b",
     200,
     {{80, 120}, {40, 90}},
     {{"a", 0, 10}, {"b", 124, 10}}},
    {"a word too wide for its indent is flush with its stretch's right end",
     "a   bbbbb",
     100,
     {{10, 50}},
     {{"a", 0, 10}, {"bbbbb", 50, 50}}},
    {"a word wider than its stretch starts at the stretch's left",
     "a   bbbbbbb",
     100,
     {{10, 50}},
     {{"a", 0, 10}, {"bbbbbbb", 50, 70}}},
    {"words beyond the last stretch share it",
     "a b c",
     100,
     {{20, 40}},
     {{"a", 0, 10}, {"b c", 44, 30}}},
    {"a cover at the label's start leaves no first stretch", "a", 100, {{0, 20}}, {{"a", 24, 10}}},
    {"the last stretch ends with the label, not with a cover beyond it",
     "a  bb",
     50,
     {{20, 30}, {60, 90}},
     {{"a", 0, 10}, {"bb", 30, 20}}},
    {"nothing but blanks", "   ", 100, {}, {}},
    {"covered from end to end", "a", 100, {{0, 100}}, {}},
};

class GappedWords : public testing::TestWithParam<LayoutCase> {};

TEST_P(GappedWords, EachWordGoesIntoTheNextStretchNoControlCovers) {
    const LayoutCase &layout = GetParam();
    const std::vector<PlacedWord> placed =
        LayOutGappedWords(layout.text, layout.labelWidth, layout.covers, 4, TenPerCharacter);
    // Stops here when the counts differ, since the loop indexes both vectors by the size of one.
    ASSERT_EQ(placed.size(), layout.placed.size());
    for (std::size_t n = 0; n < placed.size(); ++n) {
        SCOPED_TRACE(placed[n].text);
        EXPECT_TRUE(placed[n] == layout.placed[n])
            << placed[n].text << " at " << placed[n].left << ", " << placed[n].width << " wide";
    }
}

// The case's description in camel case, "a word too wide" -> "AWordTooWide": a name that says
// what the case is about and stays the same from build to build.
std::string CaseName(const testing::TestParamInfo<LayoutCase> &info) {
    std::string name;
    bool wordStart = true;
    for (const char c : std::string_view(info.param.what)) {
        const bool letterOrDigit = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (letterOrDigit)
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        // An apostrophe is dropped without starting a new word, so "label's" gives "Labels"; a
        // blank or a comma is dropped too, but capitalises the letter after it.
        if (c != '\'')
            wordStart = !letterOrDigit;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GappedWords, testing::ValuesIn(LayoutCases), CaseName);

} // namespace
