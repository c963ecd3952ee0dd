// SPDX-License-Identifier: MIT
#include "sound/mp3_file.h"

#include "sound/media_player.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace sound {
namespace {

enum class Version { Mpeg1, Mpeg2, Mpeg25 };

// Kilobits a second by bitrate index 1 to 14, for MPEG-1 and for MPEG-2 and 2.5, by layer.
constexpr std::array<std::array<std::array<int, 15>, 3>, 2> Kbps{{
    {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
}};

constexpr std::array<std::array<int, 3>, 3> SampleRates{{
    {44100, 48000, 32000}, // MPEG-1
    {22050, 24000, 16000}, // MPEG-2
    {11025, 12000, 8000},  // MPEG-2.5
}};

struct FrameHeader {
    Version version;
    int layer;
    int kbps;
    int rate;
    bool padded;
    bool crc;
    bool mono;

    std::size_t Bytes() const {
        const long bitsPerSecond = kbps * 1000L;
        if (layer == 1)
            return static_cast<std::size_t>((12 * bitsPerSecond / rate + padded) * 4);
        const long perSlot = layer == 3 && version != Version::Mpeg1 ? 72 : 144;
        return static_cast<std::size_t>(perSlot * bitsPerSecond / rate + padded);
    }

    int Samples() const {
        if (layer == 1)
            return 384;
        return layer == 3 && version != Version::Mpeg1 ? 576 : 1152;
    }

    // A decoder keeps the version, layer and rate of the first frame: a header that differs
    // is no frame of this stream but bytes that look like one.
    bool SameStream(const FrameHeader &other) const {
        return version == other.version && layer == other.layer && rate == other.rate;
    }
};

std::optional<FrameHeader> ParseHeader(const unsigned char *h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    // Reserved values; a bitrate index of 0 is the free format, whose frames give no size.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;
    const Version version = versionBits == 3   ? Version::Mpeg1
                            : versionBits == 2 ? Version::Mpeg2
                                               : Version::Mpeg25;
    const int layer = 4 - layerBits;
    return FrameHeader{version,
                       layer,
                       Kbps[version == Version::Mpeg1 ? 0 : 1][layer - 1][bitrateIndex],
                       SampleRates[static_cast<int>(version)][rateIndex],
                       ((h[2] >> 1) & 1) != 0,
                       (h[1] & 1) == 0,
                       (h[3] >> 6) == 3};
}

std::uint32_t BigEndian(const unsigned char *bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool Read(std::istream &in, unsigned char *out, std::size_t count) {
    in.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

bool Skip(std::istream &in, std::size_t count) {
    in.ignore(static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

// Tags at the start, each with its length in seven bits a byte, and a footer when flagged.
void SkipId3v2Tags(std::istream &in) {
    for (;;) {
        const std::istream::pos_type start = in.tellg();
        unsigned char tag[10];
        if (!Read(in, tag, sizeof tag) || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') {
            in.clear();
            in.seekg(start);
            return;
        }
        std::size_t size = 0;
        for (int i = 6; i < 10; ++i)
            size = size << 7 | (tag[i] & 0x7F);
        if (!Skip(in, size + ((tag[5] & 0x10) ? 10 : 0)))
            return;
    }
}

// Zero bytes that some tag writers leave beyond the tag's own padding; anything else before
// the first frame makes the file no MPEG audio.
bool SkipZeroPadding(std::istream &in) {
    constexpr std::size_t limit = 64 * 1024;
    for (std::size_t zeros = 0; zeros < limit; ++zeros) {
        const int byte = in.get();
        if (byte == std::istream::traits_type::eof())
            return false;
        if (byte != 0) {
            in.unget();
            return true;
        }
    }
    return false;
}

// The next frame of the stream, read past; nothing at its end, at bytes that are no frame of
// the stream or at a frame cut short.
std::optional<FrameHeader> NextFrame(std::istream &in, const FrameHeader &first) {
    unsigned char bytes[4];
    if (!Read(in, bytes, sizeof bytes))
        return std::nullopt;
    const std::optional<FrameHeader> header = ParseHeader(bytes);
    if (!header || !header->SameStream(first) || !Skip(in, header->Bytes() - sizeof bytes))
        return std::nullopt;
    return header;
}

// A Xing header (variable bitrate) or an Info header (constant) sits after a Layer III frame's
// side information, in a frame of its own that holds no sound. Its frame count, when it has
// one, is that of the frames after it. The encoder's tag that LAME and FFmpeg add to it tells
// the samples of silence that encoding put before and after the sound: the length leaves them
// out, as a gapless decoder does.
struct XingFrame {
    bool present = false;
    std::uint32_t frames = 0;
    std::uint32_t silentSamples = 0;
};

XingFrame ReadXing(const std::vector<unsigned char> &frame, const FrameHeader &header) {
    if (header.layer != 3)
        return {};
    const std::size_t sideInformation =
        header.version == Version::Mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    const std::size_t at = 4 + (header.crc ? 2 : 0) + sideInformation;
    if (frame.size() < at + 8)
        return {};
    const unsigned char *tag = frame.data() + at;
    if (!std::equal(tag, tag + 4, "Xing") && !std::equal(tag, tag + 4, "Info"))
        return {};
    const std::uint32_t flags = BigEndian(tag + 4);
    XingFrame xing{true};
    // The frame count, byte count, table of contents and quality follow as their flags say.
    if ((flags & 1) && frame.size() >= at + 12)
        xing.frames = BigEndian(tag + 8);
    const std::size_t encoder = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) +
                                ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (frame.size() >= encoder + 24) {
        const unsigned char *name = frame.data() + encoder;
        const unsigned char *gaps = name + 21; // 12 bits before the sound, 12 after it
        if (std::equal(name, name + 4, "LAME") || std::equal(name, name + 4, "Lavc") ||
            std::equal(name, name + 4, "Lavf"))
            xing.silentSamples = (gaps[0] << 4 | gaps[1] >> 4) + ((gaps[1] & 0x0F) << 8 | gaps[2]);
    }
    return xing;
}

std::int64_t Milliseconds(std::int64_t frames, const FrameHeader &header,
                          std::int64_t silentSamples = 0) {
    const std::int64_t samples = frames * header.Samples() - silentSamples;
    return std::max<std::int64_t>(samples, 0) * 1000 / header.rate;
}

std::string Utf8(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// What is wrong and what an alert does instead, then the file for whoever can fix it, in ASCII
// brackets: the error report adds no full stop after them.
[[noreturn]] void Fail(const char *what, const std::filesystem::path &path) {
    throw EMCIDeviceError(std::string(what) + "，提醒将改用系统铃声。(文件：" + Utf8(path) + ")");
}

} // namespace

MpegAudio ScanMpegAudio(std::istream &in) {
    SkipId3v2Tags(in);
    unsigned char bytes[4];
    if (!SkipZeroPadding(in) || !Read(in, bytes, sizeof bytes))
        return {};
    const std::optional<FrameHeader> first = ParseHeader(bytes);
    if (!first)
        return {};
    std::vector<unsigned char> frame(first->Bytes());
    std::copy(bytes, bytes + sizeof bytes, frame.begin());
    if (!Read(in, frame.data() + sizeof bytes, frame.size() - sizeof bytes))
        return {MpegAudio::Kind::NoCompleteFrame};
    const XingFrame xing = ReadXing(frame, *first);
    // A counted header saves reading every frame: one whole frame after it shows the sound.
    if (xing.frames > 0) {
        if (!NextFrame(in, *first))
            return {MpegAudio::Kind::NoCompleteFrame};
        return {MpegAudio::Kind::Audio, Milliseconds(xing.frames, *first, xing.silentSamples)};
    }
    std::int64_t frames = xing.present ? 0 : 1;
    while (NextFrame(in, *first))
        ++frames;
    if (frames == 0)
        return {MpegAudio::Kind::NoCompleteFrame};
    return {MpegAudio::Kind::Audio, Milliseconds(frames, *first)};
}

// The device that plays the sound describes every file it cannot open the same way, and a
// person needs to know what to fix, so the usual faults are told apart here.
std::int32_t CheckMp3File(const std::filesystem::path &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        Fail("找不到提示音文件", path);
    if (error)
        Fail("无法读取提示音文件", path);
    if (fs::is_directory(status))
        Fail("提示音文件的位置是一个文件夹，不是文件", path);
    if (!fs::is_regular_file(status))
        Fail("提示音文件不是普通文件", path);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Fail("无法读取提示音文件", path);
    if (file.peek() == std::ifstream::traits_type::eof())
        Fail("提示音文件是空的", path);
    const MpegAudio audio = ScanMpegAudio(file);
    if (audio.kind == MpegAudio::Kind::NotMpegAudio)
        Fail("提示音文件不是 MP3 音频", path);
    if (audio.kind == MpegAudio::Kind::NoCompleteFrame)
        Fail("提示音文件已损坏，无法解码", path);
    // Under a millisecond could not show a position below the length while it plays.
    if (audio.milliseconds == 0)
        Fail("提示音文件里没有声音", path);
    return static_cast<std::int32_t>(std::min<std::int64_t>(audio.milliseconds, INT32_MAX));
}

} // namespace sound
