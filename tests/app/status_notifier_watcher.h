// SPDX-License-Identifier: MIT
#pragma once

// A minimal StatusNotifierItem watcher, as a panel runs one, for tests: it records the items
// that register and says that a host is there to show them.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <functional>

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
    bool Start() {
        return bus_.registerObject(QLatin1String(Path), this,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(QLatin1String(Service));
    }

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
};
