// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace sound {

// The part of a long sound after its decoded beginning, decoded as it plays.
class PcmRest {
public:
    virtual ~PcmRest() = default;
    // Frames [from, from + count) into out; silence where they cannot be decoded. On the
    // output's thread, or under its lock.
    virtual void Read(std::size_t from, std::size_t count, std::int16_t *out) = 0;
};

// A sound decoded to signed 16-bit samples at the file's own rate and channel count.
struct Pcm {
    std::vector<std::int16_t> samples; // interleaved: the whole sound, or its beginning
    long rate = 0;
    int channels = 0;
    std::size_t frames = 0; // of the whole sound
    // The rest of a long sound, positioned after `samples`; none when they hold it all.
    std::unique_ptr<PcmRest> rest;
};

// Checks the file, then decodes the first `kept` of the MP3 sound in it with libmpg123, the whole
// of it when it is not longer: a reminder sound of ten minutes decoded whole would cost some
// hundred megabytes, and seconds of start-up. Throws EMCIDeviceError with a message a person
// understands when the file cannot be played.
Pcm DecodeMp3(const std::filesystem::path &path, std::chrono::milliseconds kept);

} // namespace sound
