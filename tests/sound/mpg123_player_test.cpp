// SPDX-License-Identifier: MIT
// What Open() says about a sound it cannot play, and a sound opened without playing it, on the
// system's output (CTest sets SDL_AUDIODRIVER=dummy). Playing in real time is in
// mpg123_playback_test.cpp.

#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using sound::EMCIDeviceError;
using sound::Mpg123Player;
using sound_test::kFixtures;
using sound_test::ReadFile;
using sound_test::TempDir;
using sound_test::WriteFile;

const fs::path kTone = kFixtures / "tone-1500ms.mp3";
const fs::path kShortTone = kFixtures / "tone-30ms.mp3";

std::string Utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// What Open() says about a file: what is wrong, that alerts ring the bell instead, the file.
std::string FileError(const char *what, const fs::path &path) {
    return std::string(what) + "，提醒将改用系统铃声。(文件：" + Utf8(path) + ")";
}

// The message Open throws, or "" when it does not throw.
std::string OpenError(Mpg123Player &player, const fs::path &path) {
    try {
        player.Open(path);
    } catch (const EMCIDeviceError &error) {
        return error.what();
    }
    return "";
}

TEST(Mpg123PlayerClosed, CommandsNeedAnOpenSound) {
    Mpg123Player player;
    EXPECT_EQ(player.Position(), 0);
    for (const auto &command : std::initializer_list<std::function<void()>>{
             [&] { (void)player.Length(); }, [&] { player.Play(); }, [&] { player.Stop(); }}) {
        try {
            command();
            ADD_FAILURE() << "no exception";
        } catch (const EMCIDeviceError &error) {
            EXPECT_STREQ(error.what(), "没有打开提示音文件");
        }
    }
}
struct FailureCase {
    const char *name;
    std::function<fs::path(const fs::path &dir)> make; // the bad file, made in dir if need be
    const char *message;                               // what is wrong
};

std::string RandomBytes(std::size_t count) {
    std::mt19937 random(20240607);
    std::string bytes(count, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
}

const FailureCase kFailures[] = {
    {"missing", [](const fs::path &dir) { return dir / "sound.mp3"; }, "找不到提示音文件"},
    {"missing folder", [](const fs::path &dir) { return dir / "nowhere" / "sound.mp3"; },
     "找不到提示音文件"},
    {"empty", [](const fs::path &dir) { return WriteFile(dir / "sound.mp3", ""); },
     "提示音文件是空的"},
    {"folder",
     [](const fs::path &dir) {
         fs::create_directory(dir / "sound.mp3");
         return dir / "sound.mp3";
     },
     "提示音文件的位置是一个文件夹，不是文件"},
    {"text", [](const fs::path &dir) { return WriteFile(dir / "sound.mp3", "提醒：开会\n"); },
     "提示音文件不是 MP3 音频"},
    {"random bytes",
     [](const fs::path &dir) { return WriteFile(dir / "sound.mp3", RandomBytes(16 * 1024)); },
     "提示音文件不是 MP3 音频"},
    // Cut inside the first frame, LAME's tag frame, which holds no audio. mpg123 reports this
    // the same way as any file without an MPEG audio frame.
    {"cut before any audio",
     [](const fs::path &dir) {
         return WriteFile(dir / "sound.mp3", ReadFile(kTone).substr(0, 300));
     },
     "提示音文件不是 MP3 音频"},
    // Too short to play: Position() could not stay below Length() while it plays.
    {"under a millisecond", [](const fs::path &) { return kFixtures / "blip-9.mp3"; },
     "提示音文件里没有声音"},
#ifndef _WIN32
    {"device", [](const fs::path &) { return fs::path("/dev/zero"); }, "提示音文件不是普通文件"},
#endif
};

// Decoded ahead or not, a bad file fails at Open() with the same message.
TEST(Mpg123PlayerOpen, FailsWithAMessageNamingTheFile) {
    for (const FailureCase &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        const TempDir dir;
        const fs::path path = failure.make(dir.path());
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "decoded ahead" : "decoded at Open");
            Mpg123Player player;
            if (ahead)
                player.OpenAhead(path);
            EXPECT_EQ(OpenError(player, path), FileError(failure.message, path));
            EXPECT_EQ(player.Position(), 0);
            EXPECT_THROW(player.Play(), EMCIDeviceError) << "a failed Open left a sound open";
        }
    }
}

// Only the file decoded ahead is taken over; whatever became of it does not matter to another.
TEST(Mpg123PlayerOpenAhead, OpenOfAnotherFileDecodesThatFile) {
    Mpg123Player player;
    player.OpenAhead(kTone);
    player.Open(kShortTone);
    EXPECT_EQ(player.Length(), 30);

    player.OpenAhead(kFixtures / "missing.mp3");
    EXPECT_NO_THROW(player.Open(kTone));
    EXPECT_EQ(player.Length(), 1500);
}

TEST(Mpg123PlayerOpen, FailsOnAnUnreadableFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions";
#else
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads a file whatever its permissions";
    }
    const TempDir dir;
    const fs::path path = WriteFile(dir.path() / "sound.mp3", ReadFile(kTone));
    fs::permissions(path, fs::perms::none);
    Mpg123Player player;
    EXPECT_EQ(OpenError(player, path), FileError("无法读取提示音文件", path));
#endif
}

TEST(Mpg123PlayerOpen, PathsOutsideAsciiWork) {
    const TempDir dir;
    const fs::path path = dir.path() / u8"提示音.mp3";
    fs::copy_file(kShortTone, path);
    Mpg123Player player;
    player.Open(path);
    EXPECT_EQ(player.Length(), 30);
    fs::remove(path);
    EXPECT_EQ(OpenError(player, path), FileError("找不到提示音文件", path));
}

} // namespace

#ifndef _WIN32
namespace {

// A computer without sound output: CTest runs this case alone with SDL's ALSA driver and a
// device that does not exist, which fails the way a missing sound card does.
// The file is a sound; only the output is missing: the sound stays open, so that an output that
// appears later plays it, and it is not heard meanwhile.
TEST(Mpg123PlayerNoOutput, TheSoundStaysOpen) {
    if (!std::getenv("AUDIODEV")) {
        GTEST_SKIP() << "needs an audio device that does not exist: see CMakeLists.txt";
    }
    Mpg123Player player;
    EXPECT_THROW(player.Open(kTone), sound::ENoOutput);
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_THROW(player.Play(), EMCIDeviceError) << "no output yet";
    EXPECT_FALSE(player.Heard());
    EXPECT_NO_THROW(player.Stop());
}

TEST(Mpg123PlayerNoOutput, SaysSoQuietly) {
    const char *driver = std::getenv("SDL_AUDIODRIVER");
    if (driver == nullptr || std::string_view(driver) != "alsa") {
        GTEST_SKIP()
            << "run with SDL_AUDIODRIVER=alsa and AUDIODEV naming no device, as CTest does";
    }
    const TempDir dir;
    const fs::path errors = dir.path() / "stderr.txt";
    std::string message;
    {
        // What the libraries print goes to a file for the length of Open().
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
        Mpg123Player player;
        message = OpenError(player, kTone);
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    // What happens next, then why in words of the program's own, with ALSA's words last.
    EXPECT_TRUE(message.starts_with(
                    "没有可用的音频输出设备，提醒将改用系统铃声。(原因：无法打开音频设备，ALSA") ||
                message.starts_with(
                    "没有可用的音频输出设备，提醒将改用系统铃声。(原因：无法启动音频驱动，ALSA"))
        << message;
    EXPECT_TRUE(message.ends_with(")")) << "the error report would add a full stop";
    EXPECT_EQ(ReadFile(errors), "");
}

} // namespace
#endif
