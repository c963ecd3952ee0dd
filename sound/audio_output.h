// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sound {

// Decoded sound that an output plays from a play position which the output moves on. Samples
// are signed 16-bit, interleaved.
class PcmSource {
public:
    struct Taken {
        std::size_t from;  // the first frame copied
        std::size_t count; // frames copied
    };

    virtual ~PcmSource() = default;

    virtual long Rate() const = 0;
    virtual int Channels() const = 0;
    virtual std::size_t Frames() const = 0;
    virtual std::size_t PlayFrame() const = 0;

    // Copies up to capacity frames from the play position on into out and moves the position
    // past them: fewer, or none, at the end of the sound.
    virtual Taken Take(std::int16_t *out, std::size_t capacity) = 0;
    // Writes the sound from frame `from` on into out, ramped down to silence over a few
    // milliseconds, and returns how many frames it wrote (at most capacity). A ramp rather than
    // a cut: cutting a waveform clicks.
    virtual std::size_t FadeFrom(std::size_t from, std::int16_t *out,
                                 std::size_t capacity) const = 0;
    // Moves the play position to where the sound was stopped.
    virtual void StopAt(std::size_t frame) = 0;

    std::size_t FrameBytes() const { return static_cast<std::size_t>(Channels()) * 2; }
};

// An open audio output that plays one source. Its own thread takes the frames.
class AudioOutput {
public:
    virtual ~AudioOutput() = default; // closes the output at once

    // Starts playing from the source's play position.
    virtual void Start() = 0;
    // While locked, the output takes no frames, so the play position may be changed.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Under the lock, after the play position was changed: an output that stopped taking frames
    // at the end of the sound takes them again now.
    virtual void PositionChanged() = 0;
    // Fades the sound out from what is about to be heard, leaves the play position where the
    // fade ends and takes no more frames. Returns once the fade is on its way to the speakers.
    virtual void FadeOut() = 0;
    // How long the output must stay open after FadeOut() for the fade to be heard.
    virtual std::chrono::milliseconds Draining() const = 0;
};

} // namespace sound
