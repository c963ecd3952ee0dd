// SPDX-License-Identifier: MIT
#include "window_logic/single_line.h"

namespace window_logic {

namespace {

constexpr std::u16string_view LineBreaks = u"\r\n";

} // namespace

std::u16string_view FirstLine(std::u16string_view pasted) {
    return pasted.substr(0, pasted.find_first_of(LineBreaks));
}

std::optional<FieldText> KeepFirstLineOfInsertion(std::u16string_view text, std::size_t caret) {
    const std::size_t lineBreak = text.find_first_of(LineBreaks);
    if (lineBreak == std::u16string_view::npos)
        return std::nullopt;
    // A caret before the break (a toolkit that placed it elsewhere) cuts the rest of the text.
    const std::size_t insertionEnd = caret > lineBreak ? caret : text.size();
    std::u16string kept(text.substr(0, lineBreak));
    kept += text.substr(insertionEnd);
    return FieldText{std::move(kept), lineBreak};
}

} // namespace window_logic
