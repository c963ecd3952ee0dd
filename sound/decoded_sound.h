// SPDX-License-Identifier: MIT
#pragma once

#include "sound/audio_output.h"
#include "sound/mpg123_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace sound {

// A decoded sound as its output plays it: the play position, which the output moves on, and the
// fades at a stop and a resume. Shared by the player, its thread and the output's thread.
class DecodedSound final : public PcmSource {
public:
    using Clock = std::chrono::steady_clock;

    explicit DecodedSound(Pcm &&pcm);

    DecodedSound(const DecodedSound &) = delete;
    DecodedSound &operator=(const DecodedSound &) = delete;

    long Rate() const override { return rate; }
    int Channels() const override { return channels; }
    std::size_t Frames() const override { return frames; }
    std::size_t PlayFrame() const override { return position.load(); }

    // On the output's thread.
    Taken Take(std::int16_t *out, std::size_t capacity) override;
    // A straight ramp from full level down to silence.
    std::size_t FadeFrom(std::size_t from, std::int16_t *out, std::size_t capacity) const override;
    void StopAt(std::size_t frame) override { position.store(std::min(frame, frames)); }
    // On the output's thread; a Play() at the end may rewind the position meanwhile.
    void FadeInFromHere() override { fadeInAt_.store(RampAt(position.load())); }

    // While no output takes frames: plays on from `frame`, ramped up unless that is the start,
    // where the sound begins at its first sample.
    void ResumeAt(std::size_t frame);
    // Back to the start when the sound has played to its end; says whether it went back. An
    // output may be taking frames meanwhile: at the end it takes none.
    bool RewindAtEnd();
    // Milliseconds at `frame`. Rounding must not let a sound that still has frames to play look
    // finished.
    std::int32_t MillisecondsAt(std::size_t frame) const;

    const std::vector<std::int16_t> samples; // the whole sound, or its beginning
    const long rate;
    const int channels;
    const std::size_t frames;
    const std::int32_t length; // milliseconds
    const std::size_t fadeFrames;
    const std::unique_ptr<PcmRest> rest; // of a long sound
    // Frames handed to the output; equals `frames` once the sound has played out.
    std::atomic<std::size_t> position{0};
    // How often the output has taken frames since it started, and when it last did.
    std::atomic<std::uint32_t> takes{0};
    std::atomic<Clock::rep> lastTake{0};

private:
    static constexpr std::size_t NoFadeIn = std::numeric_limits<std::size_t>::max();

    void Copy(std::size_t from, std::size_t count, std::int16_t *out) const;
    std::size_t RampAt(std::size_t frame) const;
    void FadeIn(std::size_t from, std::int16_t *out, std::size_t count);

    std::atomic<std::size_t> fadeInAt_{NoFadeIn};
};

} // namespace sound
