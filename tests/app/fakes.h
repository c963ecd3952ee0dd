// SPDX-License-Identifier: MIT
#pragma once

#include "platform/desktop/window_stacking.h"
#include "platform/services/dialogs.h"
#include "platform/tray/tray_icon.h"
#include "sound/media_player.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>

// Records every box instead of showing it, and answers questions from a queue.
class FakeDialogs final : public platform::Dialogs {
public:
    void ShowNotice(const QString &text) override { notices.append(text); }
    void ShowErrorReport(const QString &message) override { errorReports.append(message); }
    bool AskYesNo(const QString &caption, const QString &text) override {
        questions.append(caption + QLatin1Char('|') + text);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }

    QStringList notices;
    QStringList errorReports;
    QStringList questions;
    std::deque<bool> answers; // Yes = true; an empty queue answers No
};

// A sound whose position the test sets, counting the commands it receives.
class FakePlayer final : public sound::MediaPlayer {
public:
    void Open(const std::filesystem::path &fileName) override {
        openedFile = fileName;
        if (!openFailure.empty())
            throw sound::EMCIDeviceError(openFailure);
        open = true;
    }
    std::int32_t Length() const override {
        requireOpen();
        return length;
    }
    std::int32_t Position() const override { return position; }
    void Play() override {
        requireOpen();
        ++plays;
    }
    void Stop() override {
        requireOpen();
        ++stops;
    }

    std::string openFailure;
    std::filesystem::path openedFile;
    bool open = false;
    std::int32_t length = 1500;
    std::int32_t position = 0;
    int plays = 0;
    int stops = 0;

private:
    void requireOpen() const {
        if (!open)
            throw sound::EMCIDeviceError("not open");
    }
};

// A notification area the test makes come and go; it records what the window put there.
class FakeTrayIcon final : public platform::TrayIcon {
public:
    void Show(const QIcon &, const QString &toolTip, QMenu &menu) override {
        shownToolTip = toolTip;
        shownMenu = &menu;
        ++shows;
    }
    bool Available() const override { return available; }
    void SetAvailable(bool nowAvailable) {
        available = nowAvailable;
        Q_EMIT AvailabilityChanged(nowAvailable);
    }

    bool available = true;
    QString shownToolTip;
    QPointer<QMenu> shownMenu;
    int shows = 0;
};

// Records the stacking requests. Like a window manager, bringing a window to the front
// un-minimises it; whether something covers it is up to the test.
class FakeStacking final : public platform::WindowStacking {
public:
    void BringToFront(QWidget &window) override {
        ++broughtToFront;
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    void KeepInFront(QWidget &window) override {
        ++keptInFront;
        if (window.isMinimized())
            BringToFront(window);
    }

    int broughtToFront = 0;
    int keptInFront = 0;
};
