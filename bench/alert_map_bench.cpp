// SPDX-License-Identifier: MIT
// How long the alert window takes to appear once an alert is delivered (the minute pass calls
// DeliverAlert directly), with the real player on whatever sound output SDL finds:
//
//   alert_map_bench SOUND_FILE COUNT [SLOW_OPEN_MS [MAIN_SHOWN]]
//
// Delivers COUNT alerts, each on a hidden window, and times each from the call to the window
// being exposed on screen; closes the window 3 s later (the sound plays meanwhile) and lets a
// few ticks stop the sound. SLOW_OPEN_MS delays every device opening, like a sound server on a
// loaded machine. With MAIN_SHOWN 1, a main window is on screen at each delivery, so the time
// includes taking it out of sight (minimised, where a window manager runs). Needs a display (an
// X server such as Xvfb).

#include "Unit2.h"
#include "platform/desktop/window_stacking.h"
#include "platform/services/dialogs.h"
#include "sound/mpg123_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void Wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOUND_FILE COUNT [SLOW_OPEN_MS]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    const int count = std::atoi(argv[2]);
    const int slowOpenMs = argc > 3 ? std::atoi(argv[3]) : 0;
    const bool mainShown = argc > 4 && std::atoi(argv[4]) == 1;

    platform::QtDialogs dialogs;
    sound::Mpg123Player player(
        [slowOpenMs] { std::this_thread::sleep_for(std::chrono::milliseconds(slowOpenMs)); });
    QWidget mainWindow;
    mainWindow.resize(426, 368);
    const auto stacking = platform::MakeWindowStacking();
    TForm2 alert(mainWindow, player, dialogs, *stacking, argv[1]);

    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        if (mainShown) {
            mainWindow.showNormal();
            while (!mainWindow.windowHandle()->isExposed())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            Wait(600);
        }
        QElapsedTimer timer;
        timer.start();
        alert.DeliverAlert("bench");
        while (!alert.windowHandle() || !alert.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        latencies.push_back(timer.nsecsElapsed() / 1e6);
        std::printf("alert %d: window exposed %.1f ms after the delivery\n", i + 1,
                    latencies.back());
        Wait(3000);
        alert.close();
        Wait(600);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "alert-map latency over %d alerts (device opening delayed %d ms%s): median %.1f ms, "
        "worst %.1f ms\n",
        count, slowOpenMs, mainShown ? ", main window shown" : "", latencies[latencies.size() / 2],
        latencies.back());
    return 0;
}
