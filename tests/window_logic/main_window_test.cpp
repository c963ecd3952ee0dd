// SPDX-License-Identifier: MIT
#include "logic_fakes.h"
#include "schedule/alert_sink.h"
#include "window_logic/main_window.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using schedule::AddOutcome;
using Strings = std::vector<std::string>;

const std::string Blank(schedule::Blank);
// Copies Blank, so it must stay below it: globals of one source file are initialised in order. A
// freed slot holds this text in all four fields.
const Strings FreeSlot = {Blank, Blank, Blank, Blank};

// The fields come in the order of a list row's columns, so slots and shown rows can be checked
// against the same kind of literal.
Strings Texts(const schedule::TaskSlot &slot) {
    return {slot.Number, slot.Hours, slot.Minutes, slot.TaskText};
}

class RecordingSink final : public schedule::AlertSink {
public:
    void DeliverAlert(const std::string &AlertLine) override { lines.push_back(AlertLine); }
    Strings lines;
};

// Records the rows written; a row the test names cannot be written, as a list row that is gone.
class RecordingList final : public window_logic::TaskList {
public:
    void ShowRow(int row, const window_logic::ListRow &texts) override {
        // The throw comes before the row is stored, so a refused row leaves no entry in rows.
        if (row == brokenRow)
            throw std::out_of_range("no such row");
        rows[row] = Strings(texts.begin(), texts.end());
    }
    std::map<int, Strings> rows;
    int brokenRow = 0;
};

class MainWindowLogic : public ::testing::Test {
protected:
    MainWindowLogic() { window.FormCreate(); }

    AddOutcome add(const std::string &hours, const std::string &minutes, const std::string &task) {
        return window.Button1Click(hours, minutes, task);
    }
    const schedule::TaskSlot &slot(int position) const { return window.Tasks().SlotAt(position); }

    FakeDialogs dialogs;
    FakeClock clock;
    window_logic::MainWindow window{dialogs, clock};
};

TEST_F(MainWindowLogic, AnAddedTaskIsConfirmedOnceItIsInTheTable) {
    // Filled while the notice is open. Reading the slot after add has returned would not show that
    // the task was stored before the box came up.
    Strings seenWhileOpen;
    dialogs.whileNoticeOpen = [&] { seenWhileOpen = Texts(slot(1)); };
    EXPECT_EQ(add("1", "075", "喝水 5 杯"), (AddOutcome{AddOutcome::Added, 1}));
    EXPECT_EQ(dialogs.notices, Strings{"任务添加成功！"});
    EXPECT_EQ(seenWhileOpen, (Strings{"1", "1", "075", "喝水 5 杯"}));
}

TEST_F(MainWindowLogic, RefusedAndFullTableShowNothingAndChangeNothing) {
    EXPECT_EQ(add("0", "0", "never").kind, AddOutcome::Refused);
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(Texts(slot(1)), FreeSlot);

    for (int i = 0; i < schedule::SlotCount; ++i)
        add("1", "0", "t");
    // The adds that filled the table each left a notice; without this the check below could not
    // tell whether the refused one added another.
    dialogs.notices.clear();
    EXPECT_EQ(add("2", "0", "one too many").kind, AddOutcome::TableFull);
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(slot(schedule::SlotCount).Hours, "1");
}

TEST_F(MainWindowLogic, DeletionByNumberFreesTheSlot) {
    for (const char *task : {"a", "b", "c"})
        add("1", "0", task);
    window.Button2Click("2");
    window.Button2Click(Blank); // a click on a free row leaves a blank number
    EXPECT_EQ(Texts(slot(2)), FreeSlot);
    // "c" stays in slot 3: freeing slot 2 does not move later tasks up.
    EXPECT_EQ(slot(3).TaskText, "c");
    EXPECT_TRUE(dialogs.errorReports.empty());
}

TEST_F(MainWindowLogic, ANumberThatIsNoNumberIsReportedAndDeletesNothing) {
    add("1", "0", "kept");
    for (const char *number : {"", "1 ", "abc"})
        window.Button2Click(number);
    // The offending text stands between two single quotes on each side, so an empty number shows
    // as four in a row. The blank in "1 " is kept, and it alone makes the number invalid.
    EXPECT_EQ(dialogs.errorReports,
              (Strings{"'''' is not a valid integer value", "''1 '' is not a valid integer value",
                       "''abc'' is not a valid integer value"}));
    EXPECT_EQ(Texts(slot(1)), (Strings{"1", "1", "0", "kept"}));
}

TEST_F(MainWindowLogic, RowNShowsSlotN) {
    add("1", "30", "first");
    // Text that is no number is accepted and shown as typed; its empty fields stay empty strings,
    // unlike the blanks of a free slot.
    add("abc", "", "");
    RecordingList list;
    window.Timer1Timer(list);
    ASSERT_EQ(list.rows.size(), std::size_t(schedule::SlotCount));
    EXPECT_EQ(list.rows[1], (Strings{"1", "1", "30", "first"}));
    EXPECT_EQ(list.rows[2], (Strings{"2", "abc", "", ""}));
    EXPECT_EQ(list.rows[schedule::SlotCount], FreeSlot);
}

TEST_F(MainWindowLogic, ARowThatCannotBeWrittenIsDroppedWithoutAReport) {
    for (const char *task : {"a", "b", "c"})
        add("1", "0", task);
    RecordingList list;
    list.brokenRow = 2;
    window.Timer1Timer(list);
    // Uses count because rows[2] would insert an empty row and upset the size check below.
    EXPECT_EQ(list.rows.count(2), 0u);
    EXPECT_EQ(list.rows[3], (Strings{"3", "1", "0", "c"}));
    EXPECT_EQ(list.rows.size(), std::size_t(schedule::SlotCount - 1));
    EXPECT_TRUE(dialogs.errorReports.empty());
}

TEST_F(MainWindowLogic, CountdownAlertsWithTheClocksTextAndReportsABadTask) {
    // With "2" a single pass is enough to alert and to add the done suffix. The bad task sits
    // between two good ones, so a pass that stopped at it would leave the third at "9".
    add("0", "2", "开会");
    add("0", "abc", "bad");
    add("0", "9", "after the bad one");
    RecordingSink alertWindow;
    clock.now = "2026/12/16 9:05:07";
    window.Timer2Timer(alertWindow);
    EXPECT_EQ(alertWindow.lines, Strings{"2026/12/16 9:05:07   开会"});
    EXPECT_EQ(slot(1).TaskText, "开会" + std::string(schedule::DoneSuffix));
    EXPECT_EQ(dialogs.errorReports, Strings{"''abc'' is not a valid integer value"});
    EXPECT_EQ(slot(3).Minutes, "8"); // a bad task holds up no other
}

// A report waits for the user in an event loop of its own, in which the next passes run: they
// count down and alert as if no box were open, and report the bad task again.
TEST_F(MainWindowLogic, PassesGoOnWhileAPassesReportIsOpen) {
    add("0", "3", "due");
    add("0", "abc", "bad");
    RecordingSink alertWindow;
    int depth = 0;
    // Each nested pass reports the bad task again and so lands here again. The depth lets only the
    // first report start passes; without it they would nest without end.
    dialogs.whileReportOpen = [&] {
        if (++depth == 1) {
            window.Timer2Timer(alertWindow);
            window.Timer2Timer(alertWindow);
        }
    };
    // With the two nested ones this makes three passes: they take the first task from "3" through
    // its single alert to a free slot, and each reports the bad task once.
    window.Timer2Timer(alertWindow);
    EXPECT_EQ(alertWindow.lines, Strings{"2026/12/16 0:01:00   due"});
    EXPECT_EQ(Texts(slot(1)), FreeSlot);
    EXPECT_EQ(dialogs.errorReports.size(), 3u);
}

TEST_F(MainWindowLogic, ExitQuestionAsksWithItsOwnWordsAndTakesTheAnswer) {
    EXPECT_FALSE(window.ConfirmExit());
    dialogs.answers = {true};
    EXPECT_TRUE(window.ConfirmExit());
    const std::string question = "退出确认|确实要退出本程序么？       ";
    EXPECT_EQ(dialogs.questions, (Strings{question, question}));

    // Starts as true, so the false expected below proves that the inner call ran and was turned
    // down.
    bool askedAgain = true;
    dialogs.whileQuestionOpen = [&] { askedAgain = window.ConfirmExit(); };
    // A single answer, meant for the outer question: the inner call has to return false without
    // taking it from the queue.
    dialogs.answers = {true};
    EXPECT_TRUE(window.ConfirmExit());
    EXPECT_FALSE(askedAgain);
    EXPECT_EQ(dialogs.questions.size(), 3u); // "退出" while the question is open asks no second one
}

} // namespace
