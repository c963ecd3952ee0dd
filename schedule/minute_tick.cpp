// SPDX-License-Identifier: MIT
// The once-a-minute countdown of every task in the table.

#include "schedule/alert_sink.h"
#include "schedule/int_text.h"
#include "schedule/task_table.h"

#include <exception>

namespace schedule {

namespace {

// A count field stands for a value when it is an integer text that denotes it, so a time
// typed as "00" runs out like "0" does. Blank and non-numeric texts stand for nothing.
bool Denotes(const std::string &field, std::int32_t value) {
    const auto parsed = ParseIntText(field);
    return parsed && *parsed == value;
}

// One less, wrapping as 32-bit arithmetic does rather than overflowing on the lowest value.
std::string Decremented(const std::string &field) {
    const auto bits = static_cast<std::uint32_t>(TextToInt(field));
    return IntToText(static_cast<std::int32_t>(bits - 1u));
}

} // namespace

// A slot that cannot be counted (a time that is no number) must not hold up the others: every
// slot is visited, and the first failure is raised once the pass is complete.
void TaskTable::MinuteTick(const NowTextFunction &NowText, AlertSink &sink) {
    std::exception_ptr firstFailure;
    for (int position = 1; position <= SlotCount; ++position) {
        try {
            countDownSlot(position, NowText, sink);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void TaskTable::countDownSlot(int position, const NowTextFunction &NowText, AlertSink &sink) {
    const std::size_t index = indexOf(position);
    TaskSlot &task = slots_[index];
    const auto runOut = [&task] { return Denotes(task.Minutes, 0) && Denotes(task.Hours, 0); };

    if (task.Minutes != Blank && !runOut())
        task.Minutes = Decremented(task.Minutes);

    if (runOut()) {
        freeSlot(position);
        return;
    }

    if (Denotes(task.Minutes, -1) && !Denotes(task.Hours, 0)) {
        task.Minutes = "59";
        task.Hours = Decremented(task.Hours);
    }

    if (Denotes(task.Minutes, 1) && Denotes(task.Hours, 0)) {
        // The sink may run a nested event loop in which another pass frees this slot or a new
        // task takes it; the suffix belongs only to the task that was alerted.
        const std::uint64_t alertedGeneration = generations_[index];
        sink.DeliverAlert(NowText() + "   " + task.TaskText);
        if (generations_[index] == alertedGeneration)
            slots_[index].TaskText += DoneSuffix;
    }
}

} // namespace schedule
