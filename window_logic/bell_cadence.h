// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace window_logic {

// When the bell rings in place of a reminder sound that cannot be heard, one rule for every
// failure: within half a second of the silence, then once per repetition of the sound for as
// long as the alert is shown, and never while the sound is heard. Times are milliseconds of a
// steady clock.
class BellCadence {
public:
    // A sound that is starting gets this long to be heard before the bell stands in: an output
    // that opens quickly is then not doubled by a bell.
    static constexpr std::uint64_t StartGrace = 150;
    // The bell's period when the sound's length is not known.
    static constexpr std::uint64_t UnknownRepetition = 2500;

    // An alert begins. repetition is the sound's length, 0 when unknown; soundComing says
    // whether a sound was asked to start, which earns it the grace.
    void Begin(std::uint64_t now, std::int32_t repetition, bool soundComing);
    // The alert is over: no bell until the next Begin().
    void End();
    // Whether to ring the bell now, told whether the sound is heard now. Asked on every tick of
    // a shown alert.
    bool RingNow(std::uint64_t now, bool heard);

private:
    bool active_ = false;
    std::uint64_t graceUntil_ = 0;
    std::uint64_t repetition_ = UnknownRepetition;
    std::optional<std::uint64_t> lastBell_;
};

} // namespace window_logic
