// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace window_logic {

// A one-line label that other controls lie over has runs of blanks in its text where they sit.
// Each blank-separated word is drawn in the next stretch of the label that no control covers,
// instead of where the blanks would put it: a blank's width depends on the font the system
// resolves for the label, the controls' places do not.

// [left, right) in the label's coordinates.
struct Extent {
    int left;
    int right;
};

struct PlacedWord {
    std::string text;
    int left;
    int width;
};

// A word that follows a control keeps this distance from it, as a few blanks would (pixels at
// 96 dpi).
inline constexpr int GappedWordIndent = 4;

// Word n goes into free stretch n, indented where the stretch has room and flush with its right
// end where it has not; words beyond the last stretch share it. widthOf measures a word in the
// label's font.
std::vector<PlacedWord> LayOutGappedWords(std::string_view text, int labelWidth,
                                          std::vector<Extent> covers, int indent,
                                          const std::function<int(const std::string &)> &widthOf);

} // namespace window_logic
