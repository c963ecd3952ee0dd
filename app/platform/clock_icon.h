#pragma once

#include <QIcon>

namespace platform {

// The program's icon, a clock face drawn at any size on demand (it lists the usual sizes).
QIcon ClockIcon();

} // namespace platform
