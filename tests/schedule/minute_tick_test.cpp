// SPDX-License-Identifier: MIT
#include "schedule/alert_sink.h"
#include "schedule/int_text.h"
#include "schedule/task_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using schedule::AddOutcome;
using schedule::SlotCount;
using schedule::TaskSlot;
using schedule::TaskTable;

namespace {

const std::string B(schedule::Blank);
const std::string Done(schedule::DoneSuffix);

class RecordingSink : public schedule::AlertSink {
public:
    void DeliverAlert(const std::string &AlertLine) override {
        // Recorded before the hook runs, so a hook can tell from the number of lines which alert
        // it is in, even if it then throws.
        lines.push_back(AlertLine);
        if (duringDelivery)
            duringDelivery();
    }

    std::vector<std::string> lines;
    // Runs inside the delivery, in the middle of a pass; tests use it to throw or to change the
    // table under the pass. Left empty, it is skipped.
    std::function<void()> duringDelivery;
};

class MinuteTickTest : public testing::Test {
protected:
    // Before the reset the fields are empty rather than Blank, and isFree would take every unused
    // slot for one in use.
    void SetUp() override { table.ResetTable(); }

    // Gives the position, counted from 1. The check is an EXPECT because the ASSERT macros return
    // without a value and cannot be used in a function that returns one.
    int add(const std::string &hours, const std::string &minutes, const std::string &task = "t") {
        const AddOutcome outcome = table.AddTask(hours, minutes, task);
        EXPECT_EQ(outcome.kind, AddOutcome::Added);
        return outcome.position;
    }

    // Each reading of the clock gives a new text, so tests can tell the readings apart.
    void tick() { table.MinuteTick(nowText, sink); }

    const TaskSlot &at(int position) const { return table.SlotAt(position); }
    bool isFree(int position) const { return at(position).Number == B; }

    TaskTable table;
    RecordingSink sink;
    int clockReadings = 0;
    // Read once for each alert, not for each pass: a first alert on pass 4 still carries T1, and
    // two alerts in one pass carry T1 and T2.
    schedule::NowTextFunction nowText = [this] { return "T" + std::to_string(++clockReadings); };
};

TEST_F(MinuteTickTest, TwoMinutesAlertsOnTheFirstPassAndFreesOnTheSecond) {
    const int slot = add("0", "2", "喝水");
    tick();
    EXPECT_EQ(sink.lines, std::vector<std::string>{"T1   喝水"});
    // The suffix goes into the slot only after the delivery; the alert line itself carries the
    // plain text.
    EXPECT_EQ(at(slot), (TaskSlot{"1", "0", "1", "喝水" + Done}));
    tick();
    EXPECT_TRUE(isFree(slot));
    EXPECT_EQ(at(slot), (TaskSlot{B, B, B, B}));
    EXPECT_EQ(sink.lines.size(), 1u);
}

// The alert belongs to the step that leaves one minute. Going from 1 to 0 passes over it, so the
// slot is freed in silence.
TEST_F(MinuteTickTest, OneMinuteIsFreedWithoutAnAlert) {
    const int slot = add("0", "1");
    tick();
    EXPECT_TRUE(isFree(slot));
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(MinuteTickTest, BorrowsAnHourWhenTheMinutesPassZero) {
    const int slot = add("2", "0");
    tick();
    EXPECT_EQ(at(slot).Hours, "1");
    EXPECT_EQ(at(slot).Minutes, "59");
}

// A task of H hours and M minutes alerts on pass 60*H+M-1 and is freed on pass 60*H+M.
TEST_F(MinuteTickTest, FollowsTheRemainingTimeModel) {
    struct Task {
        int hours, minutes, slot;
        std::string label;
        int alertPass = 0, freePass = 0;
    };
    // Minutes above 59 are kept as given and count down before an hour is borrowed: 1:75 is 135
    // minutes, so it alerts on pass 134 and is free on pass 135.
    std::vector<Task> tasks;
    for (int hours : {0, 1, 2, 3})
        for (int minutes : {0, 1, 2, 30, 59, 75})
            if (60 * hours + minutes >= 2) {
                const std::string label = std::to_string(hours) + ":" + std::to_string(minutes);
                tasks.push_back({hours, minutes,
                                 add(std::to_string(hours), std::to_string(minutes), label),
                                 label});
            }

    // The longest task, 3:75, lasts 255 minutes, so 260 passes see every task freed and a few
    // passes more.
    for (int pass = 1; pass <= 260; ++pass) {
        const std::size_t linesBefore = sink.lines.size();
        tick();
        for (Task &task : tasks) {
            // Only lines from this pass are looked at. The three blanks before the label tie the
            // match to the whole task text.
            for (std::size_t i = linesBefore; i < sink.lines.size(); ++i)
                if (sink.lines[i].ends_with("   " + task.label)) {
                    EXPECT_EQ(task.alertPass, 0) << task.label << " alerted twice";
                    task.alertPass = pass;
                }
            // Keeps the first pass that finds the slot free, since it stays free on all later
            // ones.
            if (task.freePass == 0 && isFree(task.slot))
                task.freePass = pass;
        }
    }
    for (const Task &task : tasks) {
        const int remaining = 60 * task.hours + task.minutes;
        EXPECT_EQ(task.alertPass, remaining - 1) << task.hours << "h " << task.minutes << "m";
        EXPECT_EQ(task.freePass, remaining) << task.hours << "h " << task.minutes << "m";
    }
}

TEST_F(MinuteTickTest, TwoAlertsInOnePassComeInSlotOrderWithTheirOwnClockReadings) {
    add("0", "3", "first");
    add("0", "2", "second");
    add("0", "2", "third");
    tick();
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"T1   second", "T2   third"}));
    EXPECT_EQ(at(1).Minutes, "2");
}

TEST_F(MinuteTickTest, EmptyTaskTextGivesDateAndBlanksThenOnlyTheSuffix) {
    const int slot = add("0", "2", "");
    tick();
    EXPECT_EQ(sink.lines, std::vector<std::string>{"T1   "});
    EXPECT_EQ(at(slot).TaskText, Done);
}

// Blank minutes are passed over without an error, unlike other texts that are not numbers, and the
// hours stay untouched too.
TEST_F(MinuteTickTest, BlankMinutesAreNeverCounted) {
    const int slot = add("0", B, "stuck");
    for (int pass = 0; pass < 3; ++pass)
        tick();
    EXPECT_EQ(at(slot), (TaskSlot{"1", "0", B, "stuck"}));
}

TEST_F(MinuteTickTest, LeadingZerosCountLikeTheNumberTheyDenote) {
    const int hoursTyped = add("00", "5", "00:05");
    // AddTask refuses only the exact texts 0 and 0, so 0 and 00 get a slot; with no time left, the
    // first pass frees it without an alert.
    const int minutesTyped = add("0", "00", "0:00");
    const int oneMinute = add("0", "01", "0:01");
    tick();
    EXPECT_TRUE(isFree(minutesTyped));
    EXPECT_TRUE(isFree(oneMinute));
    for (int pass = 2; pass <= 4; ++pass)
        tick();
    EXPECT_EQ(sink.lines, std::vector<std::string>{"T1   00:05"});
    EXPECT_EQ(at(hoursTyped).Hours, "00") << "texts stay as typed until rewritten";
    tick();
    EXPECT_TRUE(isFree(hoursTyped));
}

// A failure does not stop the pass: the remaining slots are counted first, then the earliest error
// is thrown, so the message names abc and not x.
TEST_F(MinuteTickTest, ABadMinutesTextFailsThePassButEveryOtherSlotIsCounted) {
    const int before = add("0", "5");
    const int bad = add("0", "abc");
    const int worse = add("0", "x");
    const int after = add("0", "2", "after");
    try {
        tick();
        FAIL() << "the pass did not fail";
    } catch (const schedule::EConvertError &error) {
        EXPECT_STREQ(error.what(), "''abc'' is not a valid integer value");
    }
    EXPECT_EQ(at(before).Minutes, "4");
    EXPECT_EQ(at(bad).Minutes, "abc");
    EXPECT_EQ(at(worse).Minutes, "x");
    EXPECT_EQ(sink.lines, std::vector<std::string>{"T1   after"});
    EXPECT_THROW(tick(), schedule::EConvertError) << "the bad slot fails every pass";
    // Two passes took this task from 2 to 0, although both of them threw.
    EXPECT_TRUE(isFree(after));
}

TEST_F(MinuteTickTest, ABadHoursTextFailsOnlyWhenAnHourIsBorrowed) {
    const int bad = add("abc", "1");
    tick();
    // Zero minutes do not free the slot here, because the hours text is not a zero.
    EXPECT_EQ(at(bad).Minutes, "0");
    EXPECT_THROW(tick(), schedule::EConvertError);
    // The borrow writes 59 before it converts the hours, so the minutes survive the error and the
    // next pass counts on to 58 without needing the hours.
    EXPECT_EQ(at(bad), (TaskSlot{"1", "abc", "59", "t"})) << "keeps what was written";
    tick();
    EXPECT_EQ(at(bad).Minutes, "58");
}

TEST_F(MinuteTickTest, ASinkFailureEndsOnlyThatAlert) {
    const int failing = add("0", "2", "failing");
    const int next = add("0", "2", "next");
    sink.duringDelivery = [&] {
        // True only in the first delivery, so the second alert goes through.
        if (sink.lines.size() == 1)
            throw std::runtime_error("sink broke");
    };
    EXPECT_THROW(tick(), std::runtime_error);
    // The suffix is set only after a delivery that returns, so the failed alert leaves the text
    // unmarked.
    EXPECT_EQ(at(failing).TaskText, "failing");
    EXPECT_EQ(at(next).TaskText, "next" + Done);
}

// The inner pass takes the slot from 1 to 0 and frees it, and the newcomer gets the same position.
// Back in the outer pass, the suffix must not land on the newcomer, whose time must also stay at
// 1:00.
TEST_F(MinuteTickTest, NestedPassDuringAnAlertNeverMarksAFreedOrReusedSlot) {
    const int slot = add("0", "2", "original");
    sink.duringDelivery = [&] {
        sink.duringDelivery = nullptr;
        tick(); // frees the slot that is being alerted
        EXPECT_EQ(table.AddTask("1", "0", "newcomer").position, slot);
    };
    tick();
    EXPECT_EQ(at(slot), (TaskSlot{"1", "1", "0", "newcomer"}));
}

// One below INT32_MIN is not representable, and signed overflow is undefined in C++, so the count
// has to wrap to INT32_MAX explicitly.
TEST_F(MinuteTickTest, CountingWrapsInsteadOfOverflowing) {
    const int slot = add("1", "-2147483648");
    tick();
    EXPECT_EQ(at(slot).Minutes, "2147483647");
}

} // namespace
