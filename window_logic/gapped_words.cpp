// SPDX-License-Identifier: MIT
#include "window_logic/gapped_words.h"

#include <algorithm>

namespace window_logic {
namespace {

// Places a label's words in the gaps its covering controls leave. The text is split at blanks, and
// the covers are swept left to right into free stretches. Word n then goes into stretch n, once
// surplus words are joined.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    constexpr std::string_view blanks = " \t\r\n";
    for (std::size_t start = text.find_first_not_of(blanks); start != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(blanks, start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = text.find_first_not_of(blanks, end);
    }
    return words;
}

// The label's stretches that no cover overlaps, left to right.
std::vector<Extent> FreeStretches(int labelWidth, std::vector<Extent> covers) {
    std::sort(covers.begin(), covers.end(),
              [](const Extent &a, const Extent &b) { return a.left < b.left; });
    std::vector<Extent> stretches;
    int left = 0;
    for (const Extent &cover : covers) {
        if (cover.left > left)
            stretches.push_back({left, std::min(cover.left, labelWidth)});
        // A cover inside an earlier one must not move the edge back: after [10, 50), [20, 30)
        // leaves left at 50.
        left = std::max(left, cover.right);
    }
    if (left < labelWidth)
        stretches.push_back({left, labelWidth});
    return stretches;
}

} // namespace

std::vector<PlacedWord> LayOutGappedWords(std::string_view text, int labelWidth,
                                          std::vector<Extent> covers, int indent,
                                          const std::function<int(const std::string &)> &widthOf) {
    std::vector<std::string> words = Words(text);
    const std::vector<Extent> stretches = FreeStretches(labelWidth, std::move(covers));
    if (stretches.empty() || words.empty())
        return {};
    // Joins from the back, so a, b, c over two stretches become a and "b c". The check above
    // ensures at least one stretch, hence a word to append to.
    while (words.size() > stretches.size()) {
        const std::string last = std::move(words.back());
        words.pop_back();
        words.back() += ' ' + last;
    }
    std::vector<PlacedWord> placed;
    for (std::size_t n = 0; n < words.size(); ++n) {
        const auto [left, right] = stretches[n];
        const int width = widthOf(words[n]);
        const int wordIndent = left > 0 ? indent : 0;
        // For stretch [50, 100) and indent 4, width 48 starts at 52 to end at 100, while width 60
        // starts at 50 and overruns.
        placed.push_back(
            {words[n], std::max(left, std::min(left + wordIndent, right - width)), width});
    }
    return placed;
}

} // namespace window_logic
