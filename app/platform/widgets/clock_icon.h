// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace platform {

// The program's icon, a clock face drawn at any size on demand. It lists the usual sizes from
// 16 px up to largestSide: a window's icon is drawn at every listed size and sent to the window
// manager with each window, so the windows get up to 64 px (larger views use the theme icons),
// the theme icons up to 256 px.
QIcon ClockIcon(int largestSide = 256);

} // namespace platform
