// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class QIcon;
class QMenu;

namespace platform {

// The program's icon in the notification area. Windows talk to this interface so that tests
// can make the notification area come and go.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Puts the icon into the notification area, now and whenever one comes (back). Called once.
    virtual void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) = 0;

    // True while a notification area shows the icon (or is taking it up). Asking changes nothing.
    virtual bool Available() const = 0;

Q_SIGNALS:
    // Each change of Available(), Show's included.
    void AvailabilityChanged(bool available);
};

// The notification area of the desktop the program runs on. On Linux, a StatusNotifierItem
// watcher on the session bus or an XEmbed system tray, whichever is there; elsewhere Qt's own
// tray icon. Nothing of either protocol shows here, so that the windows need neither.
class DesktopTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    explicit DesktopTrayIcon(QObject *parent = nullptr);
    ~DesktopTrayIcon() override;

    void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) override;
    bool Available() const override;

    // What each platform's tray file implements (tray_icon_impl.h).
    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
