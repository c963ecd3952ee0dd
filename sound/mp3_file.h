// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>

namespace sound {

// What a file's bytes hold as MPEG audio (MPEG-1, 2 and 2.5, Layers I to III).
struct MpegAudio {
    enum class Kind {
        Audio,           // at least one whole frame of sound
        NotMpegAudio,    // no frame where the audio starts
        NoCompleteFrame, // the file ends before a frame of sound does
    };
    Kind kind = Kind::NotMpegAudio;
    std::int64_t milliseconds = 0; // the length of the audio, with Audio
};

// Reads the audio from the stream's beginning without decoding it. An ID3v2 tag and zero
// padding may come first; the first frame must follow them. The length is that of the frames
// a Xing or Info header in the first frame counts, less the encoder's silence that its LAME tag
// gives; or else that of the frames themselves, up to the first bytes that are not a frame of
// the same stream (a trailing tag, or damage) or a frame that the end of the file cuts short.
// Free-format streams, whose frames give no size, are not taken.
MpegAudio ScanMpegAudio(std::istream &bytes);

// Checks the reminder sound's file without any audio device and returns its length in
// milliseconds. Throws EMCIDeviceError saying what is wrong, in the player's words, when the file
// is missing, no regular file, unreadable, empty, not MP3 audio, cut short before its first
// frame ends, or holds under a millisecond of sound.
std::int32_t CheckMp3File(const std::filesystem::path &path);

} // namespace sound
