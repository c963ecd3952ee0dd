// SPDX-License-Identifier: MIT
#pragma once

#include "schedule/task_table.h"

#include <array>
#include <string>
#include <string_view>

namespace schedule {
class AlertSink;
}

namespace window_logic {

class Clock;
class Dialogs;

inline constexpr std::string_view AddedNotice = "任务添加成功！";
inline constexpr std::string_view ExitQuestionCaption = "退出确认";
// The blanks are part of the text: they widen the box.
inline constexpr std::string_view ExitQuestionText = "确实要退出本程序么？       ";

// One row of the task list, in column order: number, hours, minutes, task text.
inline constexpr int ListColumnCount = 4;
using ListRow = std::array<std::string_view, ListColumnCount>;

// The task list as the refresh writes it: rows 1..SlotCount, row n standing for slot n.
class TaskList {
public:
    // May fail; the refresh then drops the rest of that row and goes on with the next.
    virtual void ShowRow(int row, const ListRow &texts) = 0;

protected:
    ~TaskList() = default;
};

// The main window's behaviour with the task table it owns: adding from the three entry texts,
// deletion by number, the list's rows and the minute countdown. Handlers that can fail run
// through the guard, so the window's bindings only read their controls and call in.
class MainWindow {
public:
    MainWindow(Dialogs &dialogs, const Clock &clock);

    const schedule::TaskTable &Tasks() const { return taskTable_; }

    // Empties the table; the window builds its 100 empty rows alongside.
    void FormCreate();

    // Adds the task with the texts as they stand; only Added is confirmed, with a notice.
    schedule::AddOutcome Button1Click(const std::string &hours, const std::string &minutes,
                                      const std::string &task);

    // Deletes the task with that number; a text that is no number is reported, and the table
    // stays as it was.
    void Button2Click(std::string_view number);

    // Rewrites every row of the list from the table.
    void Timer1Timer(TaskList &list) const;

    // One countdown pass; alerts go to the alert window.
    void Timer2Timer(schedule::AlertSink &alertWindow);

    // Asks whether to end the program; true when the user answers Yes. While the question is
    // open, a second one is not asked (false).
    bool ConfirmExit();

private:
    Dialogs &dialogs_;
    const Clock &clock_;
    schedule::TaskTable taskTable_;
};

// Row n of the list: the four texts of slot n.
ListRow RowOf(const schedule::TaskTable &table, int row);

} // namespace window_logic
