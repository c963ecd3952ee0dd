// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace window_logic {

// The entry fields hold one line of any length. A text pasted (or dropped) into one keeps its
// first line, up to the first carriage return or line feed, as a single-line edit control of
// Windows does: a line break in a task's text would split its alert line.
std::u16string_view FirstLine(std::u16string_view pasted);

struct FieldText {
    std::u16string text;
    std::size_t caret;
    bool operator==(const FieldText &) const = default;
};

// The same rule, for a toolkit that tells the field's whole text after an insertion and the
// caret at the insertion's end: the text before it held no line break, so everything from the
// first break to the caret is the rest of the inserted text. Nothing when there is no break.
std::optional<FieldText> KeepFirstLineOfInsertion(std::u16string_view text, std::size_t caret);

} // namespace window_logic
