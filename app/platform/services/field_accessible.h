// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// Gives every single-line text field of the program an accessible text whose attribute run
// covers the whole text. Qt 6.4 reports an empty run [offset, offset) at every offset, and a
// screen reader that builds the field's line from the runs (Orca) drops its last character:
// "buy milk" is read "buy mil". Installed once, before assistive technology asks for a field.
void InstallFieldAccessible();

} // namespace platform
