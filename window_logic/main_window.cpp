// SPDX-License-Identifier: MIT
#include "window_logic/main_window.h"

#include "window_logic/clock.h"
#include "window_logic/dialogs.h"
#include "window_logic/handler_guard.h"

namespace window_logic {

MainWindow::MainWindow(Dialogs &dialogs, const Clock &clock)
    : dialogs_(dialogs)
    , clock_(clock) {}

void MainWindow::FormCreate() {
    taskTable_.ResetTable();
}

// The task is in the table before the notice opens: the notice's event loop may run a list
// refresh or a countdown pass meanwhile.
schedule::AddOutcome MainWindow::Button1Click(const std::string &hours, const std::string &minutes,
                                              const std::string &task) {
    const schedule::AddOutcome outcome = taskTable_.AddTask(hours, minutes, task);
    if (outcome.kind == schedule::AddOutcome::Added)
        dialogs_.ShowNotice(std::string(AddedNotice));
    return outcome;
}

void MainWindow::Button2Click(std::string_view number) {
    RunHandler(dialogs_, [this, number] { taskTable_.DeleteTask(number); });
}

// Each row is written on its own: a row that fails is dropped without a report, and the rows
// after it still follow the table.
void MainWindow::Timer1Timer(TaskList &list) const {
    for (int row = 1; row <= schedule::SlotCount; ++row) {
        try {
            list.ShowRow(row, RowOf(taskTable_, row));
        } catch (...) {
        }
    }
}

void MainWindow::Timer2Timer(schedule::AlertSink &alertWindow) {
    RunHandler(dialogs_, [this, &alertWindow] {
        taskTable_.MinuteTick([this] { return clock_.NowText(); }, alertWindow);
    });
}

// The tray menu answers while the question is open; "退出" again asks nothing more.
bool MainWindow::ConfirmExit() {
    if (dialogs_.QuestionOpen())
        return false;
    return dialogs_.AskYesNo(std::string(ExitQuestionCaption), std::string(ExitQuestionText));
}

ListRow RowOf(const schedule::TaskTable &table, int row) {
    const schedule::TaskSlot &slot = table.SlotAt(row);
    return {slot.Number, slot.Hours, slot.Minutes, slot.TaskText};
}

} // namespace window_logic
