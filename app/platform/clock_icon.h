#pragma once

#include <QIcon>

namespace platform {

// The program's icon, a clock face drawn at the usual icon sizes.
QIcon ClockIcon();

} // namespace platform
