// SPDX-License-Identifier: MIT
// Google Benchmark: the minute countdown pass over a full table, and the 2 s list refresh of
// the main window, once with nothing changed and once with every row changed.
//
// The window benchmarks run on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
// "/painted:1" shows the window and includes the repaint the refresh causes (processed events);
// "/painted:0" times the refresh call alone. The dataChanged counters count the model's cell
// change signals inside the timed loop: an unchanged refresh must emit none.

#include "Unit1.h"
#include "platform/services/date_time_text.h"
#include "platform/tray/tray_icon.h"
#include "schedule/alert_sink.h"
#include "schedule/task_table.h"
#include "window_logic/dialogs.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

class NullSink final : public schedule::AlertSink {
public:
    void DeliverAlert(const std::string &) override {}
};

class NoDialogs final : public window_logic::Dialogs {
public:
    void ShowNotice(const std::string &) override {}
    void ShowErrorReport(const std::string &) override {}
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    bool QuestionOpen() const override { return false; }
};

// The table is what is measured: the notification area plays no part.
class NoTray final : public platform::TrayIcon {
public:
    void Show(const QIcon &, const QString &, QMenu &) override {}
    bool Available() const override { return true; }
};

void FillBusy(schedule::TaskTable &table) {
    table.ResetTable();
    for (int i = 0; i < schedule::SlotCount; ++i)
        table.AddTask("99", "59", "call the dentist about the appointment");
}

void BM_MinuteTick(benchmark::State &state) {
    schedule::TaskTable table;
    FillBusy(table);
    NullSink sink;
    const schedule::NowTextFunction nowText = [] { return std::string("2024/5/6 12:34:56"); };
    int passes = 0;
    for (auto _ : state) {
        table.MinuteTick(nowText, sink);
        // 99 h 59 min lasts some 6000 passes: refill well before a task could run out, so that
        // every timed pass counts 100 tasks down (one in 60 also carries into the hours).
        if (++passes == 5000) {
            state.PauseTiming();
            FillBusy(table);
            passes = 0;
            state.ResumeTiming();
        }
    }
    if (table.SlotAt(schedule::SlotCount).Number == schedule::Blank)
        state.SkipWithError("a slot ran out during the benchmark");
    state.SetItemsProcessed(state.iterations() * schedule::SlotCount);
}
BENCHMARK(BM_MinuteTick);

// The main window with its own timers stopped: the benchmark drives the refresh itself, and
// the countdown would need an alert window.
class MainWindow {
public:
    explicit MainWindow(bool painted)
        : form_(dialogs_, clock_, tray_)
        , painted_(painted) {
        for (QTimer *timer : form_.findChildren<QTimer *>())
            timer->stop();
        list_ = child<QTableWidget>("ListView1");
        QObject::connect(list_->model(), &QAbstractItemModel::dataChanged,
                         [this] { ++dataChanged; });
        if (painted_)
            form_.show();
        settle();
    }

    void AddTasks(int count) {
        for (int i = 0; i < count; ++i) {
            child<QLineEdit>("Edit1")->setText(QStringLiteral("9"));
            child<QLineEdit>("Edit2")->setText(QStringLiteral("0"));
            child<QLineEdit>("Edit3")->setText(QStringLiteral("buy milk on the way home"));
            form_.Button1Click();
        }
    }

    void DeleteAllTasks() {
        for (int number = 1; number <= schedule::SlotCount; ++number) {
            child<QLineEdit>("LabeledEdit1")->setText(QString::number(number));
            form_.Button2Click();
        }
    }

    // Brings the list in line with the table and lets every pending repaint happen.
    void Settle() {
        form_.Timer1Timer();
        settle();
    }

    void Refresh() {
        form_.Timer1Timer();
        if (painted_)
            QCoreApplication::processEvents();
    }

    bool Full() const {
        return form_.Tasks().SlotAt(schedule::SlotCount).Number != schedule::Blank;
    }

    long dataChanged = 0;

private:
    template <typename T> T *child(const char *name) {
        T *widget = form_.findChild<T *>(QLatin1String(name));
        if (!widget) {
            std::fprintf(stderr, "the main window has no %s\n", name);
            std::abort();
        }
        return widget;
    }

    void settle() {
        if (painted_)
            QCoreApplication::processEvents();
    }

    NoDialogs dialogs_;
    platform::LocaleClock clock_;
    NoTray tray_;
    TForm1 form_;
    bool painted_;
    QTableWidget *list_ = nullptr;
};

void ReportDataChanged(benchmark::State &state, long count) {
    state.counters["dataChanged"] = benchmark::Counter(static_cast<double>(count));
    state.counters["dataChanged/refresh"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
}

// The idle case: every 2 s the list is rewritten from a table that did not change.
void BM_ListRefreshUnchanged(benchmark::State &state) {
    MainWindow window(state.range(1) != 0);
    window.AddTasks(static_cast<int>(state.range(0)));
    window.Settle();
    window.dataChanged = 0;
    for (auto _ : state)
        window.Refresh();
    ReportDataChanged(state, window.dataChanged);
}
BENCHMARK(BM_ListRefreshUnchanged)->ArgNames({"tasks", "painted"})->ArgsProduct({{0, 100}, {0, 1}});

// For contrast: before each refresh the table swaps between 100 tasks and none, so all 400
// cells change. The swap itself is not timed.
void BM_ListRefreshAllRowsChanged(benchmark::State &state) {
    MainWindow window(state.range(0) != 0);
    window.Settle();
    long dataChanged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (window.Full())
            window.DeleteAllTasks();
        else
            window.AddTasks(schedule::SlotCount);
        dataChanged += window.dataChanged;
        window.dataChanged = 0;
        state.ResumeTiming();
        window.Refresh();
    }
    ReportDataChanged(state, dataChanged + window.dataChanged);
}
BENCHMARK(BM_ListRefreshAllRowsChanged)->ArgNames({"painted"})->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
