// SPDX-License-Identifier: MIT
#pragma once

class QKeyEvent;

namespace platform {

// Whether a key press only repeats a key held down. Qt flags the repeats it recognises; X11
// without detectable auto-repeat sends each repeat as a release and a press with one time
// stamp, which Qt misses once a newly opened window gets them (a held Enter opening and
// closing the notice over and over). Those pairs are recognised here too, by watching every
// key release of the program from the first call on.
bool IsHeldKeyRepeat(const QKeyEvent &press);

} // namespace platform
