// SPDX-License-Identifier: MIT
// Where the desktop has one notification area and Qt speaks its protocol (Windows, macOS), Qt's
// tray icon is all the program needs.
#include "platform/tray/tray_icon_impl.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace platform {

namespace {

class QtTrayIcon final : public DesktopTrayIcon::Impl {
public:
    explicit QtTrayIcon(DesktopTrayIcon &owner)
        : owner_(owner) {}

    void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) override {
        if (icon_)
            return;
        icon_ = std::make_unique<QSystemTrayIcon>(icon);
        icon_->setToolTip(toolTip);
        icon_->setContextMenu(&menu);
        icon_->show();
        if (Available())
            Q_EMIT owner_.AvailabilityChanged(true);
    }

    bool Available() const override { return icon_ && QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    DesktopTrayIcon &owner_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace

std::unique_ptr<DesktopTrayIcon::Impl> DesktopTrayIcon::Impl::Make(DesktopTrayIcon &owner) {
    return std::make_unique<QtTrayIcon>(owner);
}

} // namespace platform
