// SPDX-License-Identifier: MIT
#include "schedule/int_text.h"
#include "schedule/task_table.h"

#include "case_names.h"

#include <gtest/gtest.h>

#include <string>

using schedule::AddOutcome;
using schedule::SlotCount;
using schedule::TaskSlot;
using schedule::TaskTable;

namespace {

// Checks TaskTable through its own calls: ResetTable blanks the slots, AddTask fills the lowest
// free one, DeleteTask frees the one its text names, and SlotAt shows what came of it. Positions
// run from 1 to SlotCount, and a taken slot's Number is its position as text. Tests on the fixture
// start from a table that was just reset; the others build their own.
const std::string B(schedule::Blank);
// Number, hours, minutes and task text, all blank: a slot that is free after a reset or a
// deletion. B has to be defined above it, since both are initialised in the order they stand.
const TaskSlot FreeSlot{B, B, B, B};

class TaskTableTest : public testing::Test {
protected:
    void SetUp() override { table.ResetTable(); }

    // Expects a table with enough free slots. The hours "1" keep each add clear of the refused
    // "0", "0". A failed ASSERT_EQ leaves only this helper, not the test that called it.
    void fill(int count) {
        for (int i = 1; i <= count; ++i)
            ASSERT_EQ(table.AddTask("1", "0", "task " + std::to_string(i)).kind, AddOutcome::Added);
    }

    TaskTable table;
};

// A plain TEST, because the fixture's SetUp would reset the table before its first state could be
// seen.
TEST(TaskTableLifecycle, FieldsAreEmptyUntilResetThenBlank) {
    TaskTable table;
    EXPECT_EQ(table.SlotAt(1), (TaskSlot{"", "", "", ""}));
    table.ResetTable();
    for (int position = 1; position <= SlotCount; ++position)
        ASSERT_EQ(table.SlotAt(position), FreeSlot) << position;
}

TEST_F(TaskTableTest, SlotAtRejectsPositionsOutsideTheTable) {
    EXPECT_THROW(table.SlotAt(0), std::out_of_range);
    EXPECT_THROW(table.SlotAt(SlotCount + 1), std::out_of_range);
}

struct AddCase {
    const char *hours;
    const char *minutes;
    const char *task;
    bool added;
};

void PrintTo(const AddCase &c, std::ostream *out) {
    *out << '"' << c.hours << "\" \"" << c.minutes << "\" \"" << c.task << '"';
}

class AddTaskAcceptance : public testing::TestWithParam<AddCase> {};

// Each case gets a new table, so an accepted task must land in slot 1, and a refused one must
// leave that slot free.
TEST_P(AddTaskAcceptance, RefusesOnlyExactZeroZeroAndStoresTextsUnchanged) {
    const AddCase c = GetParam();
    TaskTable table;
    table.ResetTable();
    const AddOutcome outcome = table.AddTask(c.hours, c.minutes, c.task);
    if (c.added) {
        EXPECT_EQ(outcome, (AddOutcome{AddOutcome::Added, 1}));
        EXPECT_EQ(table.SlotAt(1), (TaskSlot{"1", c.hours, c.minutes, c.task}));
    } else {
        EXPECT_EQ(outcome.kind, AddOutcome::Refused);
        EXPECT_EQ(table.SlotAt(1), FreeSlot);
    }
}

// The refusal compares texts, not numbers: "00" with "0" is accepted although both mean zero.
// Nothing is parsed or trimmed either, so "abc" as minutes and the blanks around a task come back
// as given.
INSTANTIATE_TEST_SUITE_P(Texts, AddTaskAcceptance,
                         testing::Values(AddCase{"0", "0", "x", false},
                                         AddCase{"00", "0", "x", true},
                                         AddCase{"0", "00", "x", true}, AddCase{"", "", "x", true},
                                         AddCase{"1", "1", "x", true}, AddCase{"0", "75", "", true},
                                         AddCase{" 1", "abc", " 喝水 ", true},
                                         AddCase{"1500", "0", "长任务", true}),
                         [](const auto &info) {
                             // The words between the fields keep cases apart that hold the same
                             // digits: "00", "0" gives 00_h_0_min_x and "0", "00" gives
                             // 0_h_00_min_x.
                             return case_names::Spelled(info.param.hours) + "_h_" +
                                    case_names::Spelled(info.param.minutes) + "_min_" +
                                    case_names::Spelled(info.param.task);
                         });

// With 1 to 3 taken and 2 freed, the next task goes into the gap at 2; the one after it finds 1 to
// 3 taken and gets 4.
TEST_F(TaskTableTest, TakesTheLowestFreeSlotAndReusesFreedNumbers) {
    fill(3);
    table.DeleteTask("2");
    EXPECT_EQ(table.AddTask("0", "5", "again"), (AddOutcome{AddOutcome::Added, 2}));
    EXPECT_EQ(table.SlotAt(2).Number, "2");
    EXPECT_EQ(table.AddTask("0", "5", "next"), (AddOutcome{AddOutcome::Added, 4}));
    EXPECT_EQ(table.SlotAt(4).Number, "4");
}

TEST_F(TaskTableTest, FullTableChangesNothing) {
    fill(SlotCount);
    const TaskSlot last = table.SlotAt(SlotCount);
    EXPECT_EQ(table.AddTask("0", "5", "one too many").kind, AddOutcome::TableFull);
    EXPECT_EQ(table.SlotAt(SlotCount), last);
    EXPECT_EQ(table.SlotAt(SlotCount).Number, "100");
}

struct DeleteCase {
    const char *number;
    int freedPosition; // 0: nothing is freed
};

void PrintTo(const DeleteCase &c, std::ostream *out) {
    *out << '"' << c.number << '"';
}

class DeleteTaskByNumber : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteTaskByNumber, FreesTheNamedSlotOnly) {
    TaskTable table;
    table.ResetTable();
    // Twelve tasks cover both positions that the cases free, 7 and 10, with taken slots on either
    // side.
    for (int i = 1; i <= 12; ++i)
        table.AddTask("1", "0", "task");
    table.DeleteTask(GetParam().number);
    for (int position = 1; position <= 12; ++position) {
        const bool freed = position == GetParam().freedPosition;
        // Checks both ways at once: the named slot must be blank and the others must not. With
        // freedPosition 0 no position matches, so all twelve must still be taken.
        EXPECT_EQ(table.SlotAt(position).Number == schedule::Blank, freed)
            << "position " << position << " after deleting \"" << GetParam().number << '"';
    }
}

// The number is read as an integer, so "$A" frees slot 10. Integers outside the table, such as
// "250" or "$FFFFFFFF", which reads as -1, free nothing and raise no error.
INSTANTIATE_TEST_SUITE_P(Numbers, DeleteTaskByNumber,
                         testing::Values(DeleteCase{"7", 7}, DeleteCase{" 7", 7},
                                         DeleteCase{"+7", 7}, DeleteCase{"007", 7},
                                         DeleteCase{"$A", 10}, DeleteCase{" ", 0},
                                         DeleteCase{"0", 0}, DeleteCase{"-3", 0},
                                         DeleteCase{"250", 0}, DeleteCase{"$FFFFFFFF", 0}),
                         [](const auto &info) { return case_names::Spelled(info.param.number); });

// Covers a slot that was never used and one deleted twice. Slot 3 keeps its number after 2 is
// freed: tasks do not move up.
TEST_F(TaskTableTest, DeletingAFreeSlotLeavesItFree) {
    fill(3);
    table.DeleteTask("7");
    EXPECT_EQ(table.SlotAt(7), FreeSlot);
    table.DeleteTask("2");
    table.DeleteTask("2");
    EXPECT_EQ(table.SlotAt(2), FreeSlot);
    EXPECT_EQ(table.SlotAt(3).Number, "3");
}

// Slot 7 is taken here, so a reading of "7 " that ignored its trailing blank would show up as a
// lost task. The numbers are compared after each text.
TEST_F(TaskTableTest, DeleteWithANonIntegerTextFailsAndChangesNothing) {
    fill(7);
    for (const char *text : {"7 ", "abc", ""}) {
        try {
            table.DeleteTask(text);
            ADD_FAILURE() << '"' << text << "\" did not fail";
        } catch (const schedule::EConvertError &error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("''") + text + "'' is not a valid integer value");
        }
        for (int position = 1; position <= 7; ++position)
            EXPECT_EQ(table.SlotAt(position).Number, std::to_string(position));
    }
}

} // namespace
