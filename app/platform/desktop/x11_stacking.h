// SPDX-License-Identifier: MIT
#pragma once

// Stacking through the window manager's EWMH requests; built on Linux only, where X11 is.

#include "platform/desktop/window_stacking.h"

#include <memory>

namespace platform {

// The X11 adapter, or nullptr when the program does not run on an X server (offscreen, say).
std::unique_ptr<WindowStacking> MakeX11Stacking();

} // namespace platform
