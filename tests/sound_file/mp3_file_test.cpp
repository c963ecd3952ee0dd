// SPDX-License-Identifier: MIT
// The reminder sound's file read without a decoder: what it holds and how long it lasts, from
// streams made up frame by frame and from LAME's own files.
#include "mpeg_frames.h"
#include "sound/media_player.h"
#include "sound/mp3_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Kind = sound::MpegAudio::Kind;
using namespace mpeg_frames;

const fs::path Fixtures{SOUND_FILE_TEST_FIXTURES};
const fs::path Asset{SOUND_FILE_TEST_ASSET};

sound::MpegAudio Scan(const std::string &bytes) {
    std::istringstream in(bytes);
    return sound::ScanMpegAudio(in);
}

// Alternating plain and padded frames, so that a size off by the padding loses the stream.
std::string Stream(const Frame &plain, int count) {
    Frame padded = plain;
    padded.header[2] |= 0x02;
    padded.bytes += (plain.header[1] & 0x06) == 0x06 ? 4 : 1; // Layer I pads a four-byte slot
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += Bytes(i % 2 ? padded : plain);
    return bytes;
}

TEST(Mp3FileScan, EveryVersionAndLayerIsMeasuredFrameByFrame) {
    const struct {
        const char *name;
        Frame frame;
        int frames;
        std::int64_t milliseconds;
    } cases[] = {
        {"MPEG-1 Layer III 44.1 kHz", Mpeg1Layer3, 10, 261},                       // 1152 samples
        {"MPEG-1 Layer II 48 kHz 128k", {{0xFF, 0xFD, 0x84, 0x00}, 384}, 10, 240}, // 24 ms
        {"MPEG-1 Layer I 32 kHz 32k", {{0xFF, 0xFF, 0x18, 0x00}, 48}, 10, 120},    // 384 samples
        {"MPEG-2 Layer III 22.05 kHz 64k mono", {{0xFF, 0xF3, 0x80, 0xC0}, 208}, 25, 653},
        {"MPEG-2.5 Layer III 8 kHz 8k", {{0xFF, 0xE3, 0x18, 0x00}, 72}, 5, 360}, // 576 samples
        {"MPEG-1 Layer III with CRC", {{0xFF, 0xFA, 0x90, 0x00}, 417}, 4, 104},
    };
    for (const auto &stream : cases) {
        SCOPED_TRACE(stream.name);
        const sound::MpegAudio audio = Scan(Stream(stream.frame, stream.frames));
        EXPECT_EQ(audio.kind, Kind::Audio);
        EXPECT_EQ(audio.milliseconds, stream.milliseconds);
    }
}

// Tags before the audio are skipped whatever their size; the frames after the audio are counted
// up to what is no frame of the stream.
TEST(Mp3FileScan, TagsAndPaddingBeforeTheAudioAndWhatFollowsItAreNotCounted) {
    const std::string tenFrames = Stream(Mpeg1Layer3, 10); // 261 ms
    const Frame otherRate{{0xFF, 0xFB, 0x94, 0x00}, 384};  // 48 kHz: no frame of this stream
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"a tag whose size needs all four bytes", Id3v2Tag(0x20'0081) + tenFrames},
        {"a tag with a footer", Id3v2Tag(300, true) + tenFrames},
        {"two tags, then zero padding",
         Id3v2Tag(20) + Id3v2Tag(5) + std::string(700, '\0') + tenFrames},
        {"an ID3v1 tag at the end", tenFrames + "TAG" + std::string(125, 'x')},
        {"a frame of another sample rate after the audio", tenFrames + Bytes(otherRate)},
        {"a last frame cut short", tenFrames + Bytes(Mpeg1Layer3).substr(0, 200)},
    };
    for (const auto &file : cases) {
        SCOPED_TRACE(file.name);
        const sound::MpegAudio audio = Scan(file.bytes);
        EXPECT_EQ(audio.kind, Kind::Audio);
        EXPECT_EQ(audio.milliseconds, 261);
    }
}

// The count is read at the offset that the version and the channels give, and it counts the
// frames after its own, which holds no sound.
TEST(Mp3FileScan, AXingFrameCountGivesTheLengthWithoutReadingEveryFrame) {
    const Frame mpeg2Mono{{0xFF, 0xF3, 0x80, 0xC0}, 208};
    const Frame mpeg1Mono{{0xFF, 0xFB, 0x90, 0xC0}, 417};
    const Frame withCrc{{0xFF, 0xFA, 0x90, 0x00}, 417};
    const struct {
        const char *name;
        std::string bytes;
        std::int64_t milliseconds;
    } cases[] = {
        {"MPEG-1 stereo", XingFrame(Mpeg1Layer3, 36, 100) + Bytes(Mpeg1Layer3), 2612},
        {"MPEG-1 mono, Info", XingFrame(mpeg1Mono, 21, 100, "Info") + Bytes(mpeg1Mono), 2612},
        {"MPEG-2 mono", XingFrame(mpeg2Mono, 13, 50) + Bytes(mpeg2Mono), 1306},
        {"after a CRC", XingFrame(withCrc, 38, 100) + Bytes(withCrc), 2612},
        // Flags without a count: the frames are counted, the Xing frame left out.
        {"no count",
         [] {
             std::string xing = XingFrame(Mpeg1Layer3, 36, 100);
             xing[36 + 7] = 0; // flags 0
             return xing + Repeated(Mpeg1Layer3, 3);
         }(),
         78},
    };
    for (const auto &file : cases) {
        SCOPED_TRACE(file.name);
        const sound::MpegAudio audio = Scan(file.bytes);
        EXPECT_EQ(audio.kind, Kind::Audio);
        EXPECT_EQ(audio.milliseconds, file.milliseconds);
    }
}

// LAME's files: the encoder's delay and padding, given in its tag, are no part of the sound.
TEST(Mp3FileScan, LameFilesLastAsLongAsTheSoundThatWasEncoded) {
    const struct {
        fs::path file;
        std::int64_t milliseconds;
    } cases[] = {
        {Fixtures / "tone-1500ms.mp3", 1500},
        {Fixtures / "vbr-2000ms.mp3", 2000},
        {Fixtures / "tone-30ms.mp3", 30},
        {Fixtures / "blip-9.mp3", 0},
        {Asset, 2500},
    };
    for (const auto &sound : cases) {
        SCOPED_TRACE(sound.file.string());
        std::ifstream in(sound.file, std::ios::binary);
        ASSERT_TRUE(in);
        const sound::MpegAudio audio = sound::ScanMpegAudio(in);
        EXPECT_EQ(audio.kind, Kind::Audio);
        EXPECT_EQ(audio.milliseconds, sound.milliseconds);
    }
}

TEST(Mp3FileScan, FilesWithoutAWholeFrameOfSoundAreToldApart) {
    const std::string header(reinterpret_cast<const char *>(Mpeg1Layer3.header), 4);
    const struct {
        const char *name;
        std::string bytes;
        Kind kind;
    } cases[] = {
        {"text", "hello", Kind::NotMpegAudio},
        {"a tag and nothing after it", Id3v2Tag(5), Kind::NotMpegAudio},
        {"a tag, then text", Id3v2Tag(0) + "hello world", Kind::NotMpegAudio},
        {"a tag longer than the file", Id3v2Tag(0x400).substr(0, 100) + Bytes(Mpeg1Layer3),
         Kind::NotMpegAudio},
        {"text before the first frame", "x" + Bytes(Mpeg1Layer3), Kind::NotMpegAudio},
        {"more zero padding than any tag leaves", std::string(64 * 1024, '\0') + Bytes(Mpeg1Layer3),
         Kind::NotMpegAudio},
        {"free format", Stream({{0xFF, 0xFB, 0x00, 0x00}, 417}, 3), Kind::NotMpegAudio},
        {"a reserved version", Stream({{0xFF, 0xEB, 0x90, 0x00}, 417}, 3), Kind::NotMpegAudio},
        {"a reserved sample rate", Stream({{0xFF, 0xFB, 0x9C, 0x00}, 417}, 3), Kind::NotMpegAudio},
        {"a tag, then a header alone", Id3v2Tag(0) + header, Kind::NoCompleteFrame},
        {"a first frame cut short", Bytes(Mpeg1Layer3).substr(0, 416), Kind::NoCompleteFrame},
        {"a Xing frame alone", XingFrame(Mpeg1Layer3, 36, 100), Kind::NoCompleteFrame},
        {"a Xing frame and a cut frame",
         XingFrame(Mpeg1Layer3, 36, 100) + Bytes(Mpeg1Layer3).substr(0, 300),
         Kind::NoCompleteFrame},
    };
    for (const auto &file : cases) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(Scan(file.bytes).kind, file.kind);
    }
}

class Mp3FileCheck : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("mp3_file_test_" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path WriteFile(const char *name, const std::string &bytes) const {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path folder;
};

TEST_F(Mp3FileCheck, TheLengthOfASoundThatCanPlay) {
    EXPECT_EQ(sound::CheckMp3File(Asset), 2500);
    EXPECT_EQ(sound::CheckMp3File(WriteFile("made.mp3", Id3v2Tag(40) + Stream(Mpeg1Layer3, 10))),
              261);
}

// What is wrong, what an alert does instead, and the file, after which the error report adds no
// full stop.
TEST_F(Mp3FileCheck, EveryFaultIsNamedWithTheFile) {
    fs::create_directories(folder / "folder.mp3");
    const struct {
        fs::path file;
        std::string fault;
    } cases[] = {
        {folder / "missing.mp3", "找不到提示音文件"},
        {folder / "folder.mp3", "提示音文件的位置是一个文件夹，不是文件"},
        {WriteFile("empty.mp3", ""), "提示音文件是空的"},
        {WriteFile("text.mp3", "hello"), "提示音文件不是 MP3 音频"},
        {WriteFile("tag-only.mp3", Id3v2Tag(5)), "提示音文件不是 MP3 音频"},
        {WriteFile("cut.mp3", Id3v2Tag(0) + Bytes(Mpeg1Layer3).substr(0, 100)),
         "提示音文件已损坏，无法解码"},
        {Fixtures / "blip-9.mp3", "提示音文件里没有声音"},
#ifndef _WIN32
        {"/dev/null", "提示音文件不是普通文件"},
#endif
    };
    for (const auto &failure : cases) {
        SCOPED_TRACE(failure.file.string());
        const std::u8string name = failure.file.u8string();
        const std::string expected = failure.fault + "，提醒将改用系统铃声。(文件：" +
                                     std::string(name.begin(), name.end()) + ")";
        try {
            sound::CheckMp3File(failure.file);
            ADD_FAILURE() << "accepted";
        } catch (const sound::EMCIDeviceError &error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
}

} // namespace
