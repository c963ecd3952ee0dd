// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace win32 {

// The field takes text of any length (an edit control keeps 32,767 characters by default, Wine's
// 30,000), and a text pasted into it keeps its first line by window_logic::FirstLine, the rule
// both editions share.
void KeepOneLineOfAnyLength(HWND field);

} // namespace win32
