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

// Raised by Open() when the file is a sound but no output can play it now. The sound is open all
// the same: it plays silently until an output that appears later takes it (see MediaPlayer).
class ENoOutput : public EMCIDeviceError {
public:
    using EMCIDeviceError::EMCIDeviceError;
};

// The five operations the alert window needs of its reminder sound. Lengths and positions are
// milliseconds. Position() equals Length() exactly once the sound has played to its end: the
// alert loop relies on that equality to know when to start again.
//
// When the output cannot play the sound right now (no device, a sound server gone, refusing or
// not answering), the sound plays silently: its position advances in real time as if it were
// heard, Heard() says false, and the player tries the output again while the sound is wanted, so
// that an output that appears later is used. The caller rings the bell meanwhile.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Opens the file, positioned at its beginning. Throws EMCIDeviceError with a message a
    // person understands when the file is missing, unreadable or not MP3 audio, and ENoOutput
    // when no audio device can play it now (the sound is open then).
    virtual void Open(const std::filesystem::path &fileName) = 0;

    // 0 while it is not known (an output that never opened may be needed to tell it). Throws
    // EMCIDeviceError when no sound is open.
    virtual std::int32_t Length() const = 0;

    // Never throws; 0 when no sound is open.
    virtual std::int32_t Position() const = 0;

    // Rewinds first when Position() == Length(), then plays to the end without waiting; a sound
    // that already plays goes on. Throws EMCIDeviceError when no sound is open, and when it
    // starts or rewinds the sound while the output cannot play it (see above). Called while the
    // sound plays silently, it may try the output again.
    virtual void Play() = 0;

    // The position stays where the sound stopped, and a stopped sound is not heard any more
    // (it fades out within the output's latency). Throws EMCIDeviceError when no sound is open.
    virtual void Stop() = 0;

    // Whether an output is playing the sound now: false while stopped, while an output is being
    // opened, and while the sound plays silently or its output has stopped taking it.
    virtual bool Heard() const = 0;
};

} // namespace sound
