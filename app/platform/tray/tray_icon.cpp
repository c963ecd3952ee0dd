// SPDX-License-Identifier: MIT
#include "platform/tray/tray_icon.h"

#include "platform/tray/tray_icon_impl.h"

namespace platform {

// Passes each call on to the Impl that Make builds for this object.
DesktopTrayIcon::DesktopTrayIcon(QObject *parent)
    : TrayIcon(parent)
    , impl_(Impl::Make(*this)) {}

// Defaulted here, where Impl is complete, as unique_ptr's deleter requires.
DesktopTrayIcon::~DesktopTrayIcon() = default;

void DesktopTrayIcon::Show(const QIcon &icon, const QString &toolTip, QMenu &menu) {
    impl_->Show(icon, toolTip, menu);
}

bool DesktopTrayIcon::Available() const {
    return impl_->Available();
}

} // namespace platform
