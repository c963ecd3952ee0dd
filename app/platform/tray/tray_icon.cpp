// SPDX-License-Identifier: MIT
#include "platform/tray/tray_icon.h"

#include "platform/tray/status_notifier/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

namespace platform {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

QString NewItemService() {
    // Above the numbers Qt's own D-Bus tray icons take, so that the names never meet.
    static int instance = 1000;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++instance);
}

} // namespace

DesktopTrayIcon::DesktopTrayIcon(QObject *parent)
    : TrayIcon(parent) {}

// Started on first use, after the main window is up: connecting to the bus takes a while.
void DesktopTrayIcon::follow() {
    if (following_)
        return;
    following_ = true;
    bus_ = QDBusConnection::sessionBus();
    if (bus_.isConnected()) {
        sni::RegisterTypes();
        watcher_ = new QDBusServiceWatcher(WatcherService, bus_,
                                           QDBusServiceWatcher::WatchForRegistration |
                                               QDBusServiceWatcher::WatchForUnregistration,
                                           this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
                &DesktopTrayIcon::watcherAppeared);
        connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                &DesktopTrayIcon::watcherVanished);
        watcherPresent_ = watcherRegisteredNow();
    }
}

DesktopTrayIcon::~DesktopTrayIcon() {
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    if (!itemService_.isEmpty()) {
        bus_.unregisterObject(QLatin1String(sni::StatusNotifierItem::ObjectPath));
        bus_.unregisterObject(QLatin1String(sni::StatusNotifierItem::MenuPath));
        bus_.unregisterService(itemService_);
    }
}

void DesktopTrayIcon::Show(const QIcon &icon, const QString &toolTip, QMenu &menu) {
    icon_ = icon;
    toolTip_ = toolTip;
    menu_ = &menu;
    follow();
    if (watcherPresent_)
        registerItem();
    else
        showXEmbedIcon();
    Available();
}

// A watcher counts from the moment it is there: the item's registration takes milliseconds.
// What the caller saw is what a later change is measured against.
bool DesktopTrayIcon::Available() {
    follow();
    lastReported_ = (watcherPresent_ && !itemRefused_) || xembedAvailable();
    return lastReported_;
}

// An XEmbed tray that goes destroys its window; one that comes announces itself with a client
// message. Qt's tray icon follows both as it handles the event, so the question is asked after.
bool DesktopTrayIcon::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (recheckPending_ || watcherPresent_ || eventType != "xcb_generic_event_t")
        return false;
    const auto type = static_cast<xcb_generic_event_t *>(message)->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY || type == XCB_CLIENT_MESSAGE) {
        recheckPending_ = true;
        QTimer::singleShot(0, this, [this] {
            recheckPending_ = false;
            reportAvailability();
        });
    }
    return false;
}

void DesktopTrayIcon::watcherAppeared() {
    watcherPresent_ = true;
    itemRefused_ = false;
    if (menu_) {
        // Hidden first: a panel that hosts both kinds would otherwise show two icons for a moment.
        hideXEmbedIcon();
        registerItem();
    }
    reportAvailability();
}

void DesktopTrayIcon::watcherVanished() {
    watcherPresent_ = false;
    if (menu_)
        showXEmbedIcon();
    reportAvailability();
}

// The item is exported once; each watcher that comes is told about it.
void DesktopTrayIcon::registerItem() {
    if (itemService_.isEmpty()) {
        item_ = new sni::StatusNotifierItem(icon_, toolTip_, *menu_, this);
        menuExporter_ = new sni::MenuExporter(*menu_, this);
        const auto exports = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                             QDBusConnection::ExportAllProperties;
        bus_.registerObject(QLatin1String(sni::StatusNotifierItem::ObjectPath), item_, exports);
        bus_.registerObject(QLatin1String(sni::StatusNotifierItem::MenuPath), menuExporter_,
                            exports);
        itemService_ = NewItemService();
        if (!bus_.registerService(itemService_))
            itemService_ = bus_.baseService();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, WatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << itemService_;
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *p) {
        p->deleteLater();
        // A reply from a watcher that has gone since changes nothing.
        if (watcherPresent_ && p->isError())
            itemRefused();
    });
}

void DesktopTrayIcon::itemRefused() {
    itemRefused_ = true;
    if (xembedIcon_)
        xembedIcon_->show();
    reportAvailability();
}

void DesktopTrayIcon::showXEmbedIcon() {
    if (!xembedIcon_) {
        if (!qtTrayDecided_ && watcherRegisteredNow()) {
            watcherAppeared();
            return;
        }
        qtTrayDecided_ = true;
        xembedIcon_ = new QSystemTrayIcon(icon_, this);
        xembedIcon_->setToolTip(toolTip_);
        xembedIcon_->setContextMenu(menu_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    xembedIcon_->show();
}

void DesktopTrayIcon::hideXEmbedIcon() {
    if (xembedIcon_)
        xembedIcon_->hide();
}

bool DesktopTrayIcon::watcherRegisteredNow() {
    return bus_.isConnected() && bus_.interface()->isServiceRegistered(WatcherService).value();
}

// Qt's first tray icon, or its first question whether a tray exists, fixes its choice for the
// whole run: while it has not been asked, it may be asked only when no watcher is there.
bool DesktopTrayIcon::xembedAvailable() {
    if (!qtTrayDecided_) {
        if (watcherPresent_ || watcherRegisteredNow())
            return false;
        qtTrayDecided_ = true;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopTrayIcon::reportAvailability() {
    const bool before = lastReported_;
    if (Available() != before)
        Q_EMIT AvailabilityChanged(lastReported_);
}

} // namespace platform
