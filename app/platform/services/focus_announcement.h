// SPDX-License-Identifier: MIT
#pragma once

class QLineEdit;

namespace platform {

// Makes a screen reader speak an empty text field when Tab reaches it. On a Tab focus Qt
// selects the field's text, and reports that selection and the caret before the focus; a screen
// reader that takes the caret's field as the new focus then treats the focus report as old news
// and says nothing. An empty field has nothing to select, so it takes such a focus as a plain
// one, and the focus is the first thing reported.
void AnnounceEmptyFieldOnTab(QLineEdit &field);

} // namespace platform
