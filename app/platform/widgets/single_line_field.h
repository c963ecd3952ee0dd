// SPDX-License-Identifier: MIT
#pragma once

class QLineEdit;

namespace platform {

// The field takes text of any length, and a text pasted or dropped into it keeps its first
// line (window_logic::FirstLine), so that a task's text never holds a line break.
void KeepOneLineOfAnyLength(QLineEdit &field);

} // namespace platform
