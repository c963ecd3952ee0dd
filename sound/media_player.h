// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace sound {

// Raised when a sound cannot be opened or a command needs an open sound.
class EMCIDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The five operations the alert window needs of its reminder sound. Lengths and positions are
// milliseconds. Position() equals Length() exactly once the sound has played to its end: the
// alert loop relies on that equality to know when to start again.
//
// An alert is never silent. When the output cannot play the sound right now (no device, a sound
// server gone, refusing or not answering), Play() throws, so that the caller rings the bell at
// once, and the sound plays silently: its position advances in real time as if it were heard, so
// that the loop calls Play() again at the next repetition, which throws again or, once an output
// plays again, is heard. An output that fails while the sound plays ends that play at once
// (Position() == Length()), so that the loop's next check calls Play().
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Opens the file, positioned at its beginning. Throws EMCIDeviceError with a message a
    // person understands when the file is missing, unreadable, not MP3 audio, or no audio
    // device can play it.
    virtual void Open(const std::filesystem::path &fileName) = 0;

    // Throws EMCIDeviceError when no sound is open.
    virtual std::int32_t Length() const = 0;

    // Never throws; 0 when no sound is open.
    virtual std::int32_t Position() const = 0;

    // Rewinds first when Position() == Length(), then plays to the end without waiting; a sound
    // that already plays goes on. Throws EMCIDeviceError when no sound is open, and when it
    // starts or rewinds the sound while the output cannot play it (see above).
    virtual void Play() = 0;

    // The position stays where the sound stopped, and a stopped sound is not heard any more
    // (it fades out within the output's latency). Throws EMCIDeviceError when no sound is open.
    virtual void Stop() = 0;
};

} // namespace sound
