// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <memory>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace platform {

namespace sni {
class MenuExporter;
class StatusNotifierItem;
} // namespace sni

// The program's icon in the notification area. Windows talk to this interface so that tests
// can make the notification area come and go.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Puts the icon into the notification area, now and whenever one comes (back).
    virtual void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) = 0;

    // True while a notification area can show the icon.
    virtual bool Available() = 0;

Q_SIGNALS:
    void AvailabilityChanged(bool available);
};

// Follows both kinds of notification area a desktop may have: a StatusNotifierItem watcher on
// the session bus (our own item, with its menu exported over D-Bus) and an XEmbed system tray
// (Qt's tray icon). A watcher that comes after start-up is taken up at once; when one is there,
// the XEmbed icon is hidden, so that a panel that hosts both shows one icon.
//
// Qt itself decides once per run, when its first tray icon is made, whether to use a watcher;
// its tray icon is therefore only ever made while there is none, so that it keeps to XEmbed
// and never adds a D-Bus icon of its own.
class DesktopTrayIcon final : public TrayIcon, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit DesktopTrayIcon(QObject *parent = nullptr);
    ~DesktopTrayIcon() override;

    void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) override;
    bool Available() override;

    // The bus name our item is registered under ("" before the first Show).
    QString ItemService() const { return itemService_; }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;
    void follow();
    void watcherAppeared();
    void watcherVanished();
    void registerItem();
    void itemRefused();
    void showXEmbedIcon();
    void hideXEmbedIcon();
    bool watcherRegisteredNow();
    bool xembedAvailable();
    void reportAvailability();

    QDBusConnection bus_{QString()};
    QDBusServiceWatcher *watcher_ = nullptr;
    bool watcherPresent_ = false;
    bool following_ = false;
    bool qtTrayDecided_ = false; // Qt's tray has chosen XEmbed for this run
    bool itemRefused_ = false;
    bool lastReported_ = false;
    bool recheckPending_ = false;
    QString itemService_;
    sni::StatusNotifierItem *item_ = nullptr;
    sni::MenuExporter *menuExporter_ = nullptr;
    QSystemTrayIcon *xembedIcon_ = nullptr;
    QIcon icon_;
    QString toolTip_;
    QPointer<QMenu> menu_;
};

} // namespace platform
