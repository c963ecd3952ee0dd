// SPDX-License-Identifier: MIT
// A StatusNotifierItem watcher for end-to-end checks, as a panel that starts late would run one.
// It takes the watcher's name on the session bus and prints, each on a line of its own, with
// the wall-clock time in milliseconds:
//   ready MS            once the name is taken (calls to it work from then on)
//   item SERVICE MS     for each item that registers
// It runs until it is killed; the bus drops the name with it.

#include "status_notifier_watcher.h"

#include <QCoreApplication>
#include <QDateTime>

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
    if (!watcher.Start()) {
        std::fprintf(stderr, "sni_watcher: cannot take %s on the session bus\n",
                     StatusNotifierWatcher::Service);
        return 1;
    }
    Say(QStringLiteral("ready"));
    return application.exec();
}
