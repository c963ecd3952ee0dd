// SPDX-License-Identifier: MIT
// Where the desktop has one notification area and Qt speaks its protocol (Windows, macOS), Qt's
// tray icon is all the program needs.
#include "platform/tray/tray_icon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace platform {

class DesktopTrayIcon::Impl {
public:
    explicit Impl(DesktopTrayIcon &owner)
        : owner_(owner) {}

    void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) {
        if (icon_)
            return;
        icon_ = std::make_unique<QSystemTrayIcon>(icon);
        icon_->setToolTip(toolTip);
        icon_->setContextMenu(&menu);
        icon_->show();
        if (Available())
            Q_EMIT owner_.AvailabilityChanged(true);
    }

    bool Available() const { return icon_ && QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    DesktopTrayIcon &owner_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

DesktopTrayIcon::DesktopTrayIcon(QObject *parent)
    : TrayIcon(parent)
    , impl_(std::make_unique<Impl>(*this)) {}

DesktopTrayIcon::~DesktopTrayIcon() = default;

void DesktopTrayIcon::Show(const QIcon &icon, const QString &toolTip, QMenu &menu) {
    impl_->Show(icon, toolTip, menu);
}

bool DesktopTrayIcon::Available() const {
    return impl_->Available();
}

} // namespace platform
