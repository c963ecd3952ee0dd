// SPDX-License-Identifier: MIT
#pragma once

// A minimal StatusNotifierItem watcher, as a panel runs one, for tests: it records the items
// that register and says that a host is there to show them. With it, a host that shows them.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>

// Stands where a watcher's object is not exported yet: every call is answered as the bus
// library answers a call to an object path nobody serves, and counted.
class UnexportedObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        ++calls;
        connection.send(message.createErrorReply(
            QDBusError::UnknownObject,
            QStringLiteral("No such object path '%1'").arg(message.path())));
        return true;
    }

    std::atomic<int> calls = 0;
};

class StatusNotifierWatcher final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    static constexpr const char *Service = "org.kde.StatusNotifierWatcher";
    static constexpr const char *Path = "/StatusNotifierWatcher";

    explicit StatusNotifierWatcher(QDBusConnection bus)
        : bus_(bus) {}
    ~StatusNotifierWatcher() override { Stop(); }

    // Exports the watcher, then takes its well-known name: once the name shows, calls work.
    bool Start() { return Export() && bus_.registerService(QLatin1String(Service)); }

    // As a watcher that takes its name a moment before it exports its object: until Export,
    // calls to it fail.
    bool TakeNameOnly() {
        return bus_.registerVirtualObject(QLatin1String(Path), &unexported_) &&
               bus_.registerService(QLatin1String(Service));
    }
    bool Export() {
        bus_.unregisterObject(QLatin1String(Path));
        return bus_.registerObject(QLatin1String(Path), this,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties);
    }
    int CallsBeforeExport() const { return unexported_.calls; }

    void Stop() {
        bus_.unregisterService(QLatin1String(Service));
        bus_.unregisterObject(QLatin1String(Path));
        items_.clear();
    }

    QStringList RegisteredStatusNotifierItems() const { return items_; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    std::function<void(const QString &service)> onItemRegistered;
    bool refuse = false; // answers registrations with an error

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &serviceOrPath) {
        // An item may give its object path only; its bus name is then the caller's.
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
            return;
        }
        const QString service =
            serviceOrPath.startsWith(QLatin1Char('/')) ? message().service() : serviceOrPath;
        items_.append(service);
        if (onItemRegistered)
            onItemRegistered(service);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    QStringList items_;
    UnexportedObject unexported_;
};

// A panel that shows the items, apart from the watcher (as Plasma's panel is apart from kded's
// watcher): it owns a host name on a connection of its own, then announces itself.
class StatusNotifierHost {
public:
    explicit StatusNotifierHost(QString name)
        : name_(std::move(name)) {}
    ~StatusNotifierHost() { Stop(); }

    bool Start() {
        if (!bus_.registerService(name_))
            return false;
        QDBusMessage announce =
            QDBusMessage::createMethodCall(QLatin1String(StatusNotifierWatcher::Service),
                                           QLatin1String(StatusNotifierWatcher::Path),
                                           QLatin1String(StatusNotifierWatcher::Service),
                                           QStringLiteral("RegisterStatusNotifierHost"));
        announce << name_;
        return bus_.send(announce);
    }
    void Stop() { bus_.unregisterService(name_); }

private:
    QString name_;
    QDBusConnection bus_ =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-host"));
};
