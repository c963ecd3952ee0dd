// SPDX-License-Identifier: MIT
// MPEG audio streams made up byte by byte: frame headers followed by silence, with the sizes
// worked out by hand from the standard's tables, so that a scanner that measures a frame wrong
// loses the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpeg_frames {

struct Frame {
    unsigned char header[4];
    std::size_t bytes;
};

// MPEG-1 Layer III, 44.1 kHz, 128 kbit/s, stereo: 1152 samples in 417 bytes, 418 padded.
constexpr Frame Mpeg1Layer3{{0xFF, 0xFB, 0x90, 0x00}, 417};
constexpr Frame Mpeg1Layer3Padded{{0xFF, 0xFB, 0x92, 0x00}, 418};

inline std::string Bytes(const Frame &frame) {
    std::string bytes(frame.bytes, '\0');
    bytes.replace(0, 4, reinterpret_cast<const char *>(frame.header), 4);
    return bytes;
}

inline std::string Repeated(const Frame &frame, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += Bytes(frame);
    return bytes;
}

inline std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A frame that holds a Xing (or Info) header `at` bytes from its start: flags 1, a frame count.
inline std::string XingFrame(const Frame &frame, std::size_t at, std::uint32_t frames,
                             const char *name = "Xing") {
    std::string bytes = Bytes(frame);
    bytes.replace(at, 12, std::string(name, 4) + BigEndian(1) + BigEndian(frames));
    return bytes;
}

// An ID3v2.3 tag of `size` bytes after its header, the size in seven bits a byte.
inline std::string Id3v2Tag(std::uint32_t size, bool footer = false) {
    std::string tag = "ID3";
    tag += {'\x03', '\0', static_cast<char>(footer ? 0x10 : 0)};
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += static_cast<char>((size >> shift) & 0x7F);
    return tag + std::string(size + (footer ? 10 : 0), '\0');
}

} // namespace mpeg_frames
