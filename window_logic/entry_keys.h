// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace window_logic {

// Characters as the key handlers of the entry fields get them.
inline constexpr char32_t NoKey = 0; // a handler sets Key to this to discard it
inline constexpr char32_t Enter = U'\r';
inline constexpr char32_t Backspace = U'\b';

// What a typed key leads to, besides reaching the field or not.
enum class KeyFollowUp { None, FocusNextField, ClickButton1 };

// Held is true for the repeats of a key held down. They type as the key does but follow up
// nothing: a held Enter moves on one field, or adds the task once, as a single press does.

// Edit1KeyPress and Edit2KeyPress, the hours and minutes fields: Enter moves the focus to the
// next field, and only digits and backspace reach the field (Enter is discarded too). Key
// becomes NoKey when it is discarded.
KeyFollowUp CountFieldKeyPress(char32_t &Key, bool Held);

// Edit3KeyPress, the task field: Enter adds the task as a click on Button1 does; the key itself
// goes on to the field, which makes nothing of it.
KeyFollowUp TaskFieldKeyPress(char32_t Key, bool Held);

// Edit1Exit and Edit2Exit: a count field left empty gets "0". The text the field is to hold
// then, or nothing when it keeps its own.
std::optional<std::string> CountFieldExit(std::string_view text);

} // namespace window_logic
