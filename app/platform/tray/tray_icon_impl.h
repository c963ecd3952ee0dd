// SPDX-License-Identifier: MIT
#pragma once

#include "platform/tray/tray_icon.h"

#include <memory>

namespace platform {

// What each platform's tray file implements; DesktopTrayIcon forwards to it (tray_icon.cpp).
class DesktopTrayIcon::Impl {
public:
    virtual ~Impl() = default;

    // The platform's own, telling owner of each change of Available().
    static std::unique_ptr<Impl> Make(DesktopTrayIcon &owner);

    virtual void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) = 0;
    virtual bool Available() const = 0;
};

} // namespace platform
