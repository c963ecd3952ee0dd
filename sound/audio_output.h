// SPDX-License-Identifier: MIT
#pragma once

#include "sound/media_player.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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
    // past them: fewer, or none, at the end of the sound. A sound resumed in its middle is
    // ramped up over its first few milliseconds, as a stop ramps it down.
    virtual Taken Take(std::int16_t *out, std::size_t capacity) = 0;
    // Writes the sound from frame `from` on into out, ramped down to silence over a few
    // milliseconds, and returns how many frames it wrote (at most capacity). A ramp rather than
    // a cut: cutting a waveform clicks.
    virtual std::size_t FadeFrom(std::size_t from, std::int16_t *out,
                                 std::size_t capacity) const = 0;
    // Moves the play position to where the sound was stopped.
    virtual void StopAt(std::size_t frame) = 0;
    // The output ran dry: silence was heard, so what it takes next is ramped up from it.
    virtual void FadeInFromHere() = 0;

    std::size_t FrameBytes() const { return static_cast<std::size_t>(Channels()) * 2; }
};

// An open audio output that plays one source. Its own thread takes the frames. The player calls
// it from its own thread only, never from the caller of the player, because a sound server may
// take long to answer, or never answer.
class AudioOutput {
public:
    virtual ~AudioOutput() = default; // closes the output at once, without waiting for a server

    // Starts playing from the source's play position.
    virtual void Start() = 0;
    // While locked, the output takes no frames, so the play position may be changed.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Under the lock, after the play position was changed: an output that stopped taking frames
    // at the end of the sound takes them again now.
    virtual void PositionChanged() = 0;
    // Fades the sound out from what is about to be heard, leaves the play position where the
    // fade ends and takes no more frames. Returns once the fade is on its way to the speakers,
    // or after a bounded wait for a server that does not answer.
    virtual void FadeOut() = 0;
    // How long the output must stay open after FadeOut() for the fade to be heard.
    virtual std::chrono::milliseconds Draining() const = 0;
};

// What an output tells the player while it opens and while it plays; from any thread.
class OutputEvents {
public:
    virtual ~OutputEvents() = default;
    // A sound server took the connection. It decides whether the sound plays; no other output
    // is tried, and whether it answers is not waited for where that would hold anyone up.
    virtual void ServerFound() = 0;
    // The output can no longer play: its server went away, or failed the stream.
    virtual void Failed() = 0;
};

// Thrown by an output that gave up waiting for its sound server to answer.
class ENoAnswer : public EMCIDeviceError {
public:
    using EMCIDeviceError::EMCIDeviceError;
};

// Opens an output for source, not playing yet, or throws EMCIDeviceError (ENoAnswer for a
// server that does not answer). events must outlive the output.
using OutputOpener =
    std::function<std::unique_ptr<AudioOutput>(PcmSource &source, OutputEvents &events)>;

} // namespace sound
