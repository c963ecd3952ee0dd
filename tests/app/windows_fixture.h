// SPDX-License-Identifier: MIT
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "fakes.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

// Both windows wired as the program wires them, with fakes for all they reach, made afresh for
// each test. A test class derives from it beside QObject and calls createWindows() in init().
class WindowsFixture {
protected:
    // The main window comes up centred and exposed; the alert window is hidden.
    void createWindows(const std::filesystem::path &soundFile = "/opt/quorlin/sound.mp3") {
        dialogs = FakeDialogs();
        player = FakePlayer();
        stacking = FakeStacking();
        tray = std::make_unique<FakeTrayIcon>();
        form1 = std::make_unique<TForm1>(dialogs, clock, *tray);
        form2 = std::make_unique<TForm2>(*form1, player, dialogs, stacking, soundFile);
        form1->AttachAlertWindow(*form2);
        form1->ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
    }

    void destroyWindows() {
        form2.reset();
        form1.reset();
    }

    // A control of the main window, by name.
    template <typename T> T *child(const char *name) const {
        T *widget = form1->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child named %s", name);
        return widget;
    }

    // Fills the entry fields and clicks "开始计时".
    void addTask(const QString &hours, const QString &minutes, const QString &task) {
        child<QLineEdit>("Edit1")->setText(hours);
        child<QLineEdit>("Edit2")->setText(minutes);
        child<QLineEdit>("Edit3")->setText(task);
        QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    }

    FakeDialogs dialogs;
    FakePlayer player;
    FakeStacking stacking;
    platform::LocaleClock clock;
    std::unique_ptr<FakeTrayIcon> tray;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};
