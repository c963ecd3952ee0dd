// SPDX-License-Identifier: MIT
#include "sound/decoded_sound.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sound {
namespace {

// The fade-out at a stop and the fade-in at a resume: short enough to sound like a stop or a
// start, long enough not to click.
constexpr int FadeMilliseconds = 5;

} // namespace

DecodedSound::DecodedSound(Pcm &&pcm)
    : samples(std::move(pcm.samples))
    , rate(pcm.rate)
    , channels(pcm.channels)
    , frames(pcm.frames)
    , length(static_cast<std::int32_t>(std::min<std::uint64_t>(
          frames * std::uint64_t{1000} / rate, std::numeric_limits<std::int32_t>::max())))
    , fadeFrames(static_cast<std::size_t>(rate * FadeMilliseconds / 1000))
    , rest(std::move(pcm.rest)) {}

PcmSource::Taken DecodedSound::Take(std::int16_t *out, std::size_t capacity) {
    std::size_t from = position.load();
    const std::size_t count = std::min(capacity, frames - from);
    Copy(from, count, out);
    FadeIn(from, out, count);
    // Only a Play() at the end moves the position meanwhile, and nothing was taken there.
    position.compare_exchange_strong(from, from + count);
    if (count > 0) {
        takes.fetch_add(1);
        lastTake.store(Clock::now().time_since_epoch().count());
    }
    return {from, count};
}

std::size_t DecodedSound::FadeFrom(std::size_t from, std::int16_t *out,
                                   std::size_t capacity) const {
    const std::size_t count = std::min({capacity, fadeFrames, frames - std::min(from, frames)});
    Copy(from, count, out);
    for (std::size_t i = 0; i < count * channels; ++i) {
        const std::size_t left = count - i / channels;
        out[i] = static_cast<std::int16_t>(out[i] * static_cast<long>(left) /
                                           static_cast<long>(count + 1));
    }
    return count;
}

void DecodedSound::ResumeAt(std::size_t frame) {
    fadeInAt_.store(RampAt(frame));
    position.store(frame);
    takes.store(0);
}

bool DecodedSound::RewindAtEnd() {
    std::size_t end = frames;
    return position.compare_exchange_strong(end, 0);
}

std::int32_t DecodedSound::MillisecondsAt(std::size_t frame) const {
    if (frame >= frames) {
        return length;
    }
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(frame * std::uint64_t{1000} / rate, length - 1));
}

// Frames [from, from + count) of the sound into out.
void DecodedSound::Copy(std::size_t from, std::size_t count, std::int16_t *out) const {
    const std::size_t decoded = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t head = from < decoded ? std::min(count, decoded - from) : 0;
    std::memcpy(out, samples.data() + from * channels, head * FrameBytes());
    if (head < count) {
        rest->Read(from + head, count - head, out + head * channels);
    }
}

// Where a ramp up goes, if it plays on from `frame`: none at the start, where the sound itself
// begins from silence, nor at the end.
std::size_t DecodedSound::RampAt(std::size_t frame) const {
    return frame == 0 || frame >= frames ? NoFadeIn : frame;
}

void DecodedSound::FadeIn(std::size_t from, std::int16_t *out, std::size_t count) {
    const std::size_t at = fadeInAt_.load();
    if (at == NoFadeIn) {
        return;
    }
    if (from < at || from + count >= at + fadeFrames) {
        fadeInAt_.store(NoFadeIn); // rewound, or ramped up by now
    }
    for (std::size_t frame = std::max(from, at); frame < std::min(from + count, at + fadeFrames);
         ++frame) {
        const long step = static_cast<long>(frame - at + 1);
        for (int c = 0; c < channels; ++c) {
            std::int16_t &sample = out[(frame - from) * channels + c];
            sample = static_cast<std::int16_t>(sample * step / static_cast<long>(fadeFrames + 1));
        }
    }
}

} // namespace sound
