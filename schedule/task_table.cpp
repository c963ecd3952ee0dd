// SPDX-License-Identifier: MIT
#include "schedule/task_table.h"

#include "schedule/int_text.h"

#include <stdexcept>

namespace schedule {

// Slots live in a fixed array that indexOf addresses from 1-based positions, throwing when one is
// out of range. Adding takes the first slot whose Number is Blank, and freeing blanks all four
// fields; both advance that slot's generation.
void TaskTable::ResetTable() {
    for (int position = 1; position <= SlotCount; ++position)
        freeSlot(position);
}

AddOutcome TaskTable::AddTask(std::string hours, std::string minutes, std::string task) {
    // Compares the texts, not their values, so "00" with "0" is stored.
    if (hours == "0" && minutes == "0")
        return {AddOutcome::Refused};
    for (int position = 1; position <= SlotCount; ++position) {
        TaskSlot &candidate = slots_[indexOf(position)];
        if (candidate.Number != Blank)
            continue;
        candidate = {IntToText(position), std::move(hours), std::move(minutes), std::move(task)};
        ++generations_[indexOf(position)];
        return {AddOutcome::Added, position};
    }
    return {AddOutcome::TableFull};
}

void TaskTable::DeleteTask(std::string_view number) {
    if (number == Blank)
        return;
    // Any integer text works here: "$A" frees slot 10. The range test comes first because freeSlot
    // would throw for a position such as 101.
    const std::int32_t position = TextToInt(number);
    if (position >= 1 && position <= SlotCount)
        freeSlot(position);
}

const TaskSlot &TaskTable::SlotAt(int position) const {
    return slots_[indexOf(position)];
}

std::size_t TaskTable::indexOf(int position) {
    if (position < 1 || position > SlotCount)
        throw std::out_of_range("task slot " + std::to_string(position) + " does not exist");
    return static_cast<std::size_t>(position - 1);
}

void TaskTable::freeSlot(int position) {
    const std::string blank(Blank);
    slots_[indexOf(position)] = {blank, blank, blank, blank};
    // Advances even when the slot was already free.
    ++generations_[indexOf(position)];
}

} // namespace schedule
