// SPDX-License-Identifier: MIT
// A simulated week of minute passes with tasks coming and going in every slot.

#include "schedule/alert_sink.h"
#include "schedule/task_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

class CollectingSink : public schedule::AlertSink {
public:
    void DeliverAlert(const std::string &AlertLine) override { lines.push_back(AlertLine); }
    std::vector<std::string> lines;
};

// The forecast for one task, fixed when it is added; alertPass turns to -1 once the alert has
// come.
struct Expected {
    int alertPass; // 0: never alerted (one minute left when added)
    int freePass;
};

TEST(Soak, AWeekOfPassesDeliversEveryAlertOnceAtItsPass) {
    constexpr int PassesPerWeek = 7 * 24 * 60;
    // The fixed seed makes every run the same, so a failure can be repeated. The generator is used
    // directly because the standard fixes its output but not that of the distributions.
    std::mt19937 random(20261215);
    schedule::TaskTable table;
    table.ResetTable();
    CollectingSink sink;
    std::map<std::string, Expected> pending; // by unique task text
    int nextId = 0;
    long alertsDelivered = 0;
    int alertedThenDeleted = 0;

    for (int pass = 1; pass <= PassesPerWeek; ++pass) {
        // On average 1.5 tasks of about 104 minutes arrive per pass, more than 100 slots can hold,
        // so the full table is exercised too.
        for (int attempt = random() % 4; attempt > 0; --attempt) {
            const int hours = static_cast<int>(random() % 3);
            const int minutes = static_cast<int>(random() % 90);
            const int remaining = 60 * hours + minutes;
            const std::string text = "task " + std::to_string(nextId++);
            const auto outcome =
                table.AddTask(std::to_string(hours), std::to_string(minutes), text);
            if (remaining == 0) {
                // Holds even when the table is full, so zero time must be refused before a free
                // slot is looked for.
                ASSERT_EQ(outcome.kind, schedule::AddOutcome::Refused);
                continue;
            }
            if (outcome.kind != schedule::AddOutcome::Added)
                continue;
            const int firstPass = pass; // this pass counts it first
            // Added before pass 10 with 5 minutes left, a task is counted on passes 10 to 14: it
            // alerts on 13 and is freed on 14.
            pending[text] = {remaining >= 2 ? firstPass + remaining - 2 : 0,
                             firstPass + remaining - 1};
        }
        if (random() % 5 == 0) {
            const int position = 1 + static_cast<int>(random() % schedule::SlotCount);
            std::string text = table.SlotAt(position).TaskText;
            // The increment sits in the condition to count marked tasks that get deleted. The
            // suffix is cut off because pending is keyed by the original text.
            if (text.ends_with(schedule::DoneSuffix) && ++alertedThenDeleted)
                text.resize(text.size() - schedule::DoneSuffix.size());
            pending.erase(text);
            table.DeleteTask(std::to_string(position));
        }

        sink.lines.clear();
        table.MinuteTick([pass] { return "pass " + std::to_string(pass); }, sink);

        for (const std::string &line : sink.lines) {
            const std::string text = line.substr(line.find("   ") + 3);
            const auto task = pending.find(text);
            ASSERT_NE(task, pending.end()) << "unexpected alert " << line;
            ASSERT_EQ(task->second.alertPass, pass) << text;
            ASSERT_EQ(line, "pass " + std::to_string(pass) + "   " + text);
            // A second alert for the same task would now fail the check against this pass.
            task->second.alertPass = -1; // delivered
            ++alertsDelivered;
        }
        for (auto task = pending.begin(); task != pending.end();) {
            // Alerts of this pass were set to -1 above, so an entry still due now was missed.
            ASSERT_NE(task->second.alertPass, pass) << task->first << " was not alerted";
            if (task->second.freePass == pass)
                task = pending.erase(task);
            else
                ++task;
        }
        int inUse = 0;
        for (int position = 1; position <= schedule::SlotCount; ++position)
            inUse += table.SlotAt(position).Number != schedule::Blank;
        // Catches slots freed too early or never freed.
        ASSERT_EQ(inUse, static_cast<int>(pending.size())) << "pass " << pass;
    }
    EXPECT_GT(alertsDelivered, 1000);
    EXPECT_GT(alertedThenDeleted, 0);
}

} // namespace
