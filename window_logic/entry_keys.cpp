// SPDX-License-Identifier: MIT
#include "window_logic/entry_keys.h"

namespace window_logic {

namespace {

// Stateless key and text rules for the entry fields: each handler returns what its caller is to
// carry out.
bool IsDigit(char32_t key) {
    return key >= U'0' && key <= U'9';
}

} // namespace

KeyFollowUp CountFieldKeyPress(char32_t &Key, bool Held) {
    // Settled before the filter below, which turns Enter into NoKey and would hide it from this
    // test.
    const KeyFollowUp followUp =
        Key == Enter && !Held ? KeyFollowUp::FocusNextField : KeyFollowUp::None;
    if (Key != Backspace && !IsDigit(Key))
        Key = NoKey;
    return followUp;
}

KeyFollowUp TaskFieldKeyPress(char32_t Key, bool Held) {
    return Key == Enter && !Held ? KeyFollowUp::ClickButton1 : KeyFollowUp::None;
}

std::optional<std::string> CountFieldExit(std::string_view text) {
    if (text.empty())
        return "0";
    return std::nullopt;
}

} // namespace window_logic
