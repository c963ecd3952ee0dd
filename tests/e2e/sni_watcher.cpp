// SPDX-License-Identifier: MIT
// A StatusNotifierItem watcher for end-to-end checks, as a panel that starts late would run one.
// It takes the watcher's name on the session bus and prints, each on a line of its own, with
// the wall-clock time in milliseconds:
//   ready MS            once the name is taken (calls to it work from then on)
//   item SERVICE MS     for each item that registers
// With --export-after MS it exports its object only that long after it took the name, as some
// watchers do: calls until then fail as calls to a missing object do, and once it is exported
// it prints "exported MS".
// It runs until it is killed; the bus drops the name with it.

#include "status_notifier_watcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const QString &line) {
    std::printf("%s %lld\n", qPrintable(line),
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    StatusNotifierWatcher watcher(QDBusConnection::sessionBus());
    watcher.onItemRegistered = [](const QString &service) {
        Say(QStringLiteral("item ") + service);
    };
    const QStringList arguments = application.arguments();
    const qsizetype exportAfter = arguments.indexOf(QStringLiteral("--export-after"));
    const bool started = exportAfter < 0 ? watcher.Start() : watcher.TakeNameOnly();
    if (!started) {
        std::fprintf(stderr, "sni_watcher: cannot take %s on the session bus\n",
                     StatusNotifierWatcher::Service);
        return 1;
    }
    Say(QStringLiteral("ready"));
    if (exportAfter >= 0)
        QTimer::singleShot(arguments.value(exportAfter + 1).toInt(), &application, [&watcher] {
            if (!watcher.Export())
                qFatal("sni_watcher: cannot export %s", StatusNotifierWatcher::Path);
            Say(QStringLiteral("exported"));
        });
    return application.exec();
}
