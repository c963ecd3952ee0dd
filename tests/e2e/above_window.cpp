// SPDX-License-Identifier: MIT
// A plain stay-on-top window for the end-to-end checks: another program's window in the
// "above" layer (_NET_WM_STATE_ABOVE), placed where the alert window shows, so that the checks
// can see whether the alert comes out on top of it.
//
// Usage: above_window X Y WIDTH HEIGHT (the frame's outer rectangle, in pixels)
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: above_window X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("above window"));
    window.setStyleSheet(QStringLiteral("background: #2040c0;"));
    window.resize(std::atoi(argv[3]), std::atoi(argv[4]));
    window.move(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    return QApplication::exec();
}
