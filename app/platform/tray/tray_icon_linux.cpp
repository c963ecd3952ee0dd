// SPDX-License-Identifier: MIT
// Linux desktops offer one of two kinds of notification area: a StatusNotifierItem watcher on
// the session bus (our own item, with its menu exported over D-Bus) or an XEmbed system tray
// (Qt's tray icon). Both are followed; while a watcher is there, the XEmbed icon is hidden, so
// that a panel that hosts both shows one icon.
//
// A watcher may outlive the host that shows its items (KDE's stays in kded when the panel dies),
// so the icon counts as shown only while a host that has taken a host name is on the bus, once
// one has been seen. Hosts that take no such name cannot be followed: registered means shown.
//
// Qt itself decides once per run, when its first tray icon is made, whether to use a watcher;
// its tray icon is therefore only ever made while there is none, so that it keeps to XEmbed and
// never adds a D-Bus icon of its own.
#include "platform/tray/tray_icon_impl.h"

#include "platform/tray/status_notifier/status_notifier_item.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>

namespace platform {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The namespaces of host names ("org.kde.StatusNotifierHost-<pid>"): the bus can match a name's
// namespace, not a prefix within its last element.
const QStringList HostNamespaces = {QStringLiteral("org.kde*"), QStringLiteral("org.freedesktop*")};

bool IsHostName(const QString &name) {
    return name.startsWith(QLatin1String("org.kde.StatusNotifierHost-")) ||
           name.startsWith(QLatin1String("org.freedesktop.StatusNotifierHost-"));
}

// A watcher may take its name a few milliseconds before it exports its object, and answers
// until then as if it were not there. It is asked again after 25, 50, ... 800 ms: 1.6 s in all.
constexpr int RegistrationAttempts = 7;
constexpr std::chrono::milliseconds FirstRetry(25);

QString NewItemService() {
    // Above the numbers Qt's own D-Bus tray icons take, so that the names never meet.
    static int instance = 1000;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++instance);
}

bool NotExportedYet(const QDBusError &error) {
    return error.type() == QDBusError::UnknownObject ||
           error.type() == QDBusError::UnknownInterface ||
           error.type() == QDBusError::UnknownMethod;
}

} // namespace

class LinuxTrayIcon final : public QObject,
                            public DesktopTrayIcon::Impl,
                            private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit LinuxTrayIcon(DesktopTrayIcon &owner);
    ~LinuxTrayIcon() override;

    void Show(const QIcon &icon, const QString &toolTip, QMenu &menu) override;
    bool Available() const override {
        return state_ == State::XEmbed || state_ == State::Registering ||
               state_ == State::Registered;
    }

private Q_SLOTS:
    void hostRegistered();

private:
    // Where the icon is shown: by one notification area at most.
    enum class State {
        NotShown,    // Show has not been called
        NoArea,      // no watcher has taken the item and no XEmbed tray docks Qt's icon
        XEmbed,      // Qt's icon is docked in an XEmbed system tray
        Registering, // a watcher is there and the item is being registered with it; it counts
                     // as shown: a registration takes milliseconds
        Registered,  // a watcher has taken the item
        Unhosted,    // a watcher has the item (or is asked to take it) but no host shows it
    };

    void enter(State next);
    void followWatcher();
    void watcherOwnerChanged(const QString &newOwner);
    void followHosts();
    void hostNameCame(const QString &name);
    void hostNameLeft(const QString &name);
    bool shownByHost() const;
    void registerItem();
    void askWatcher();
    void registrationAnswered(const QDBusError &error);
    void cancelRegistration();
    void exportItem();
    void useXEmbed();
    void recheckXEmbed();
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;
    bool watcherOnBus() const;

    DesktopTrayIcon &owner_;
    State state_ = State::NotShown;
    QIcon icon_;
    QString toolTip_;
    QPointer<QMenu> menu_;

    QDBusConnection bus_{QString()};
    QString itemService_; // "" until the item is exported
    QDBusPendingCallWatcher *pendingRegistration_ = nullptr;
    int attempts_ = 0; // in this round of registration
    QTimer retry_;

    QSet<QString> hostNames_;     // on the bus now
    bool followingHosts_ = false; // a host name has been seen since the last host without one

    QSystemTrayIcon *xembedIcon_ = nullptr;
    QTimer xembedRecheck_;
};

LinuxTrayIcon::LinuxTrayIcon(DesktopTrayIcon &owner)
    : owner_(owner) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &LinuxTrayIcon::askWatcher);
    // Qt's tray icon follows the X event as it handles it: the question is asked after.
    xembedRecheck_.setSingleShot(true);
    xembedRecheck_.setInterval(0);
    connect(&xembedRecheck_, &QTimer::timeout, this, &LinuxTrayIcon::recheckXEmbed);
}

LinuxTrayIcon::~LinuxTrayIcon() {
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    if (!itemService_.isEmpty()) {
        bus_.unregisterObject(QLatin1String(sni::StatusNotifierItem::ObjectPath));
        bus_.unregisterObject(QLatin1String(sni::StatusNotifierItem::MenuPath));
        bus_.unregisterService(itemService_);
    }
}

// The bus is joined only now, after the main window is up: connecting takes a while.
void LinuxTrayIcon::Show(const QIcon &icon, const QString &toolTip, QMenu &menu) {
    if (state_ != State::NotShown)
        return;
    icon_ = icon;
    toolTip_ = toolTip;
    menu_ = &menu;
    bus_ = QDBusConnection::sessionBus();
    if (bus_.isConnected())
        followWatcher();
    if (watcherOnBus())
        registerItem();
    else
        useXEmbed();
}

void LinuxTrayIcon::enter(State next) {
    const bool before = Available();
    state_ = next;
    if (Available() != before)
        Q_EMIT owner_.AvailabilityChanged(Available());
}

// A watcher that comes, or one that takes the name over from another, gets the item; so does
// the watcher when a host comes to it, in case it would not take the item before.
void LinuxTrayIcon::followWatcher() {
    sni::RegisterTypes();
    auto *watcher = new QDBusServiceWatcher(WatcherService, bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                watcherOwnerChanged(newOwner);
            });
    bus_.connect(WatcherService, WatcherPath, WatcherService,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    followHosts();
}

// The names are listed once the changes are followed, so that none is missed in between.
void LinuxTrayIcon::followHosts() {
    auto *hosts = new QDBusServiceWatcher(this);
    hosts->setConnection(bus_);
    hosts->setWatchedServices(HostNamespaces);
    connect(hosts, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &newOwner) {
                if (!IsHostName(name))
                    return;
                if (newOwner.isEmpty())
                    hostNameLeft(name);
                else
                    hostNameCame(name);
            });
    for (const QString &name : bus_.interface()->registeredServiceNames().value())
        if (IsHostName(name))
            hostNameCame(name);
}

// A host that comes back may find the item dropped by its watcher: the item is offered again.
void LinuxTrayIcon::hostNameCame(const QString &name) {
    hostNames_.insert(name);
    followingHosts_ = true;
    if (state_ == State::Unhosted)
        registerItem();
}

void LinuxTrayIcon::hostNameLeft(const QString &name) {
    hostNames_.remove(name);
    if (!shownByHost() && (state_ == State::Registering || state_ == State::Registered))
        enter(State::Unhosted);
}

bool LinuxTrayIcon::shownByHost() const {
    return !followingHosts_ || !hostNames_.isEmpty();
}

void LinuxTrayIcon::watcherOwnerChanged(const QString &newOwner) {
    cancelRegistration();
    if (newOwner.isEmpty())
        useXEmbed();
    else
        registerItem();
}

// A registration under way is left to finish: a second one would list the item twice. A host
// that announces itself with no host name on the bus is one that cannot be followed.
void LinuxTrayIcon::hostRegistered() {
    if (hostNames_.isEmpty())
        followingHosts_ = false;
    if (state_ == State::NotShown || state_ == State::Registered || pendingRegistration_)
        return;
    registerItem();
}

void LinuxTrayIcon::registerItem() {
    cancelRegistration();
    // Hidden first: a panel that hosts both kinds would otherwise show two icons for a moment.
    if (xembedIcon_)
        xembedIcon_->hide();
    // Without a host the item counts as shown only once a host has come and the watcher took it.
    enter(state_ == State::Unhosted || !shownByHost() ? State::Unhosted : State::Registering);
    askWatcher();
}

void LinuxTrayIcon::askWatcher() {
    exportItem();
    ++attempts_;
    QDBusMessage call = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, WatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << itemService_;
    pendingRegistration_ = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pendingRegistration_, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *answer) {
                answer->deleteLater();
                pendingRegistration_ = nullptr;
                registrationAnswered(answer->error());
            });
}

void LinuxTrayIcon::registrationAnswered(const QDBusError &error) {
    if (!error.isValid()) {
        enter(shownByHost() ? State::Registered : State::Unhosted);
    } else if (NotExportedYet(error) && attempts_ < RegistrationAttempts) {
        retry_.start(FirstRetry * (1 << (attempts_ - 1)));
    } else {
        // Refused: the next watcher or host that comes is asked again.
        useXEmbed();
    }
}

// A reply from a watcher that has gone since changes nothing.
void LinuxTrayIcon::cancelRegistration() {
    retry_.stop();
    delete pendingRegistration_;
    pendingRegistration_ = nullptr;
    attempts_ = 0;
}

// The item is exported once; each watcher that comes is told about it.
void LinuxTrayIcon::exportItem() {
    if (!itemService_.isEmpty())
        return;
    auto *item = new sni::StatusNotifierItem(icon_, toolTip_, *menu_, this);
    auto *menuExporter = new sni::MenuExporter(*menu_, this);
    const auto exports = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                         QDBusConnection::ExportAllProperties;
    bus_.registerObject(QLatin1String(sni::StatusNotifierItem::ObjectPath), item, exports);
    bus_.registerObject(QLatin1String(sni::StatusNotifierItem::MenuPath), menuExporter, exports);
    itemService_ = NewItemService();
    if (!bus_.registerService(itemService_))
        itemService_ = bus_.baseService();
}

// With a watcher on the bus but not taking the item, Qt's tray icon can be made no more (it would
// choose D-Bus); one made before shows. Without one, a watcher that comes is on its way to us.
void LinuxTrayIcon::useXEmbed() {
    if (!xembedIcon_) {
        if (watcherOnBus()) {
            enter(State::NoArea);
            return;
        }
        xembedIcon_ = new QSystemTrayIcon(icon_, this);
        xembedIcon_->setToolTip(toolTip_);
        xembedIcon_->setContextMenu(menu_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    xembedIcon_->show();
    enter(QSystemTrayIcon::isSystemTrayAvailable() ? State::XEmbed : State::NoArea);
}

void LinuxTrayIcon::recheckXEmbed() {
    if (state_ == State::XEmbed || state_ == State::NoArea)
        enter(QSystemTrayIcon::isSystemTrayAvailable() ? State::XEmbed : State::NoArea);
}

// An XEmbed tray that goes destroys its window; one that comes announces itself with a client
// message.
bool LinuxTrayIcon::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto type = static_cast<xcb_generic_event_t *>(message)->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY || type == XCB_CLIENT_MESSAGE)
        xembedRecheck_.start();
    return false;
}

bool LinuxTrayIcon::watcherOnBus() const {
    return bus_.isConnected() && bus_.interface()->isServiceRegistered(WatcherService).value();
}

std::unique_ptr<DesktopTrayIcon::Impl> DesktopTrayIcon::Impl::Make(DesktopTrayIcon &owner) {
    return std::make_unique<LinuxTrayIcon>(owner);
}

} // namespace platform

#include "tray_icon_linux.moc"
