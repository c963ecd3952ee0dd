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
    // that already plays goes on. Throws EMCIDeviceError when no sound is open.
    virtual void Play() = 0;

    // Returns once the device has stopped; the position stays where the sound stopped.
    // Throws EMCIDeviceError when no sound is open.
    virtual void Stop() = 0;
};

} // namespace sound
