// SPDX-License-Identifier: MIT
// The least a program of this kind can cost: a window with the same size, a 100-row, 4-column
// table with the program's Chinese column headers, rewritten every 2 s, a 200 ms timer and a
// 60 s timer, and nothing else. bench/compare.sh measures it beside the real program.
//
//   bare_window [FILLED_ROWS]     (default 0: every cell blank, as the program starts)
//
// Filled rows count down one minute per 60 s tick, so that the table changes once a minute
// as the program's does; the 2 s rewrite sets every cell, and Qt drops the texts that did
// not change.

#include <QApplication>
#include <QString>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdlib>

namespace {

constexpr int Rows = 100;
constexpr int Columns = 4;

struct Row {
    bool filled = false;
    int hours = 9;
    int minutes = 0;
};

QString CellText(const Row &row, int number, int column) {
    if (!row.filled)
        return QStringLiteral(" ");
    switch (column) {
    case 0:
        return QString::number(number);
    case 1:
        return QString::number(row.hours);
    case 2:
        return QString::number(row.minutes);
    default:
        return QStringLiteral("t");
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const int filledRows = argc > 1 ? std::atoi(argv[1]) : 0;

    std::array<Row, Rows> rows;
    for (int i = 0; i < Rows && i < filledRows; ++i)
        rows[i].filled = true;

    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(426, 368);
    auto *table = new QTableWidget(Rows, Columns, &window);
    table->setGeometry(8, 47, 411, 233);
    // The same list shows the same Chinese headers, so both programs load a CJK font.
    table->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("小时"),
                                      QStringLiteral("分钟"), QStringLiteral("任务")});
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column)
            table->setItem(row, column, new QTableWidgetItem(CellText(rows[row], row + 1, column)));

    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        for (int row = 0; row < Rows; ++row)
            for (int column = 0; column < Columns; ++column)
                table->item(row, column)->setText(CellText(rows[row], row + 1, column));
    });
    refresh.start(2000);

    int poll = 0;
    QTimer fast;
    QObject::connect(&fast, &QTimer::timeout, [&poll] { ++poll; });
    fast.start(200);

    QTimer minute;
    QObject::connect(&minute, &QTimer::timeout, [&rows] {
        for (Row &row : rows) {
            if (!row.filled)
                continue;
            if (--row.minutes < 0) {
                row.minutes = 59;
                --row.hours;
            }
        }
    });
    minute.start(60000);

    window.show();
    return application.exec();
}
