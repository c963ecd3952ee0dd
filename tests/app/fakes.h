// SPDX-License-Identifier: MIT
// Fakes of the Qt adapters the windows reach; the message boxes' and the sound's come with the
// window logic's tests.
#pragma once

#include "logic_fakes.h"
#include "platform/desktop/window_stacking.h"
#include "platform/tray/tray_icon.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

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

// Records the stacking requests. Like a window manager, bringing a window to the front shows
// and un-minimises it; whether something covers it is up to the test.
class FakeStacking final : public platform::WindowStacking {
public:
    bool ProgramHasTheKeyboard() override { return programHasTheKeyboard; }
    void BringToFront(QWidget &window, bool takeKeyboard) override {
        ++broughtToFront;
        tookKeyboard = takeKeyboard;
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
    }
    void KeepInFront(QWidget &window) override {
        ++keptInFront;
        if (window.isMinimized())
            BringToFront(window, programHasTheKeyboard);
    }

    // What the focus is like on the desktop; a test may change it as a window manager would.
    bool programHasTheKeyboard = true;
    bool tookKeyboard = false;
    int broughtToFront = 0;
    int keptInFront = 0;
};
