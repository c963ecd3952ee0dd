// SPDX-License-Identifier: MIT
#include "platform/services/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform {
namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShownAnswer = "shown\n";

QString UserId() {
#ifdef Q_OS_UNIX
    return QString::number(getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// The program runs through X11 wherever there is a display, XWayland included.
QString DisplayName() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return display.replace(unsafe, QStringLiteral("_"));
}

std::chrono::milliseconds Left(const QDeadlineTimer &deadline) {
    return std::chrono::milliseconds(deadline.remainingTime());
}

} // namespace

QString SessionSocketPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return QDir(folder).filePath(
        QStringLiteral("invalid.quorlin.Quorlin.%1.%2").arg(UserId(), DisplayName()));
}

SingleInstance::SingleInstance(QString socketPath)
    : socketPath_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] { answer(); });
}

// Two starts at once look and listen one after the other: the lock makes the look and the
// listen one step. A lock left by a process that is gone is taken over at once.
window_logic::RunningProgram SingleInstance::Claim(std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    // A start that holds the lock past the wait hangs itself: this one goes on without it.
    lock.tryLock(static_cast<int>(Left(deadline).count()));
    const window_logic::RunningProgram found = askRunningProgram(Left(deadline));
    if (window_logic::RunsItsOwnProgram(found))
        listen();
    return found;
}

window_logic::RunningProgram SingleInstance::askRunningProgram(std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // No socket, or one that refuses (its program crashed), answers at once.
    if (!socket.waitForConnected(static_cast<int>(Left(deadline).count())))
        return window_logic::RunningProgram::None;
    socket.write(ShowRequest);
    while (!socket.canReadLine() &&
           socket.waitForReadyRead(static_cast<int>(Left(deadline).count())))
        ;
    if (socket.canReadLine() && socket.readLine() == ShownAnswer)
        return window_logic::RunningProgram::Shown;
    std::fprintf(stderr,
                 "30Quorlin: the running program did not answer within %lld ms; this one "
                 "runs in its place\n",
                 static_cast<long long>(wait.count()));
    return window_logic::RunningProgram::NoAnswer;
}

void SingleInstance::listen() {
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_))
        std::fprintf(stderr, "30Quorlin: a later start cannot reach this program (%s: %s)\n",
                     qPrintable(socketPath_), qPrintable(server_.errorString()));
}

void SingleInstance::answer() {
    while (QLocalSocket *client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine())
                return;
            if (client->readLine() == ShowRequest) {
                Q_EMIT ShowRequested();
                client->write(ShownAnswer);
                client->flush();
            }
            client->disconnectFromServer();
        });
    }
}

} // namespace platform
