// SPDX-License-Identifier: MIT
#include "window_logic/bell_cadence.h"

namespace window_logic {

void BellCadence::Begin(std::uint64_t now, std::int32_t repetition, bool soundComing) {
    active_ = true;
    graceUntil_ = soundComing ? now + StartGrace : now;
    repetition_ = repetition > 0 ? static_cast<std::uint64_t>(repetition) : UnknownRepetition;
    lastBell_.reset();
}

void BellCadence::End() {
    active_ = false;
}

// A sound heard once in this alert has no grace left: when it falls silent, the bell rings at
// once. The bell's own repetition starts afresh with each silence.
bool BellCadence::RingNow(std::uint64_t now, bool heard) {
    if (!active_)
        return false;
    if (heard) {
        graceUntil_ = 0;
        lastBell_.reset();
        return false;
    }
    if (now < graceUntil_ || (lastBell_ && now - *lastBell_ < repetition_))
        return false;
    lastBell_ = now;
    return true;
}

} // namespace window_logic
