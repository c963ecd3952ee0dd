// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/second_start.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace platform {

// The local socket that names the user's session: in the session's runtime folder
// (XDG_RUNTIME_DIR, the temporary folder without one), keyed by the user and the display, so
// that each login and each display has its own program.
QString SessionSocketPath();

// One program per user session. The first start listens on the session's socket; a later start
// connects, asks the running program to show its main window and waits at most a bounded time
// for its answer. A socket left by a program that crashed refuses the connection, and the start
// takes its place.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString socketPath);

    // Looks for the session's program, waiting at most `wait` in all. Unless it answered
    // (RunningProgram::Shown), this program listens from now on in its place.
    window_logic::RunningProgram Claim(std::chrono::milliseconds wait);

    bool Listening() const { return server_.isListening(); }

Q_SIGNALS:
    // A later start asks this program for its main window. The answer goes back once the
    // handlers have run.
    void ShowRequested();

private:
    window_logic::RunningProgram askRunningProgram(std::chrono::milliseconds wait);
    void listen();
    void answer();

    QString socketPath_;
    QLocalServer server_;
};

} // namespace platform
