// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace schedule {

class AlertSink;

// Gives the date-time text of the current moment, as shown in alert lines.
using NowTextFunction = std::function<std::string()>;

// One space marks an empty field; a slot is free exactly when its Number is Blank.
inline constexpr std::string_view Blank = " ";

inline constexpr int SlotCount = 100;

// Every field is text, shown as it stands; counts are converted only to do arithmetic.
struct TaskSlot {
    std::string Number;
    std::string Hours;
    std::string Minutes;
    std::string TaskText;

    bool operator==(const TaskSlot &) const = default;
};

struct AddOutcome {
    enum Kind { Added, Refused, TableFull };

    Kind kind;
    int position = 0; // 1..SlotCount when Added

    bool operator==(const AddOutcome &) const = default;
};

// The fixed table of task slots at positions 1..SlotCount. A task keeps its slot, and so its
// number, from the moment it is added until it is deleted or counted out.
class TaskTable {
public:
    // All fields become Blank.
    void ResetTable();

    // Stores the texts unchanged in the lowest free slot. Only hours "0" with minutes "0" is
    // refused; nothing else is checked.
    AddOutcome AddTask(std::string hours, std::string minutes, std::string task);

    // Frees the slot with that number. Blank and numbers outside 1..SlotCount change nothing;
    // a text that is not an integer text throws EConvertError.
    void DeleteTask(std::string_view number);

    // Throws std::out_of_range for positions outside 1..SlotCount.
    const TaskSlot &SlotAt(int position) const;

    // One countdown pass over all slots, run once a minute: see minute_tick.cpp.
    void MinuteTick(const NowTextFunction &NowText, AlertSink &sink);

private:
    static std::size_t indexOf(int position);
    void countDownSlot(int position, const NowTextFunction &NowText, AlertSink &sink);
    void freeSlot(int position);

    std::array<TaskSlot, SlotCount> slots_;
    // Bumped whenever a slot is taken or freed, so that a countdown pass can tell whether the
    // task it alerted still holds the slot after the alert returns.
    std::array<std::uint64_t, SlotCount> generations_{};
};

} // namespace schedule
