// SPDX-License-Identifier: MIT
// The player against a real (dummy, real-time) SDL audio device: CTest sets SDL_AUDIODRIVER=dummy.

#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sound::EMCIDeviceError;
using sound::Mpg123Player;
using sound_test::kFixtures;
using sound_test::ReadFile;
using sound_test::TempDir;
using sound_test::WaitFor;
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

// Plays from the current position to the end, checking on the way that the position never
// passes the length. Returns false if the end is not reached in time.
bool PlayToEnd(Mpg123Player &player) {
    player.Play();
    const std::int32_t length = player.Length();
    std::int32_t highest = 0;
    const bool ended = WaitFor([&] {
        highest = std::max(highest, player.Position());
        return player.Position() == length;
    });
    EXPECT_LE(highest, length);
    return ended;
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

// Gapless decoding gives back exactly the samples the fixtures were made from, so the only slack
// is rounding to whole milliseconds. Without it the encoder's delay and padding would add at
// least 23 ms.
struct FixtureCase {
    const char *file;
    std::int32_t length; // ms
};

// Names the case in GoogleTest's listing; without it the names would hold the pointer's bytes,
// which change with every build.
void PrintTo(const FixtureCase &fixture, std::ostream *out) {
    *out << fixture.file;
}

class Mpg123PlayerFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(Mpg123PlayerFixtures, OpensWithItsDurationAndPlaysExactlyToIt) {
    Mpg123Player player;
    player.Open(kFixtures / GetParam().file);
    EXPECT_NEAR(player.Length(), GetParam().length, 1);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_TRUE(PlayToEnd(player));
}

INSTANTIATE_TEST_SUITE_P(, Mpg123PlayerFixtures,
                         testing::Values(FixtureCase{"tone-1500ms.mp3", 1500},
                                         FixtureCase{"tone-30ms.mp3", 30},
                                         FixtureCase{"vbr-2000ms.mp3", 2000}),
                         [](const auto &info) { return sound_test::TestName(info.param.file); });

// Position semantics on the 1.5 s tone, long enough to observe between polls.
class Mpg123PlayerPlayback : public testing::Test {
protected:
    void SetUp() override { player.Open(kTone); }
    Mpg123Player player;
};

TEST_F(Mpg123PlayerPlayback, StaysAtStartUntilPlayThenAdvances) {
    // Nothing to poll for: the check is that the position does not move while paused.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(player.Position(), 0);

    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() > 0; }));
    const std::int32_t early = player.Position();
    ASSERT_TRUE(WaitFor([&] { return player.Position() > early + 100; }));
    EXPECT_LT(player.Position(), player.Length());
}

TEST_F(Mpg123PlayerPlayback, StopFreezesThePositionAndPlayResumesFromThere) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 300; }));
    player.Stop();
    // The fade-out, on the player's thread, moves the position to where the sound was heard to
    // stop; the device's buffer (93 ms) lies between that and where Stop() found it.
    std::this_thread::sleep_for(300ms);
    const std::int32_t stopped = player.Position();
    EXPECT_LT(stopped, player.Length());

    // Several device periods pass; a running callback would move the position.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(player.Position(), stopped);
    player.Stop();
    EXPECT_EQ(player.Position(), stopped);

    player.Play();
    EXPECT_GE(player.Position(), stopped) << "Play rewound a sound that had not ended";
    EXPECT_TRUE(WaitFor([&] { return player.Position() > stopped; }));
}

TEST_F(Mpg123PlayerPlayback, PlayWhilePlayingGoesOn) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 300; }));
    const std::int32_t before = player.Position();
    player.Play();
    EXPECT_GE(player.Position(), before);
}

TEST_F(Mpg123PlayerPlayback, StaysAtTheEndUntilPlayRewinds) {
    ASSERT_TRUE(PlayToEnd(player));
    std::this_thread::sleep_for(100ms); // the device keeps running on silence
    EXPECT_EQ(player.Position(), player.Length());

    player.Play();
    // Playing from the start, the position needs over a second to come back to the end.
    EXPECT_LT(player.Position(), 500);
    EXPECT_TRUE(WaitFor([&] { return player.Position() >= 100; }));
}

TEST_F(Mpg123PlayerPlayback, OpenReplacesTheSoundPausedAtItsStart) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 100; }));

    player.Open(kShortTone);
    EXPECT_EQ(player.Length(), 30);
    std::this_thread::sleep_for(100ms); // longer than the new sound: it must not be playing
    EXPECT_EQ(player.Position(), 0);
}

TEST_F(Mpg123PlayerPlayback, FailedOpenKeepsTheSound) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 100; }));
    EXPECT_THROW(player.Open(kFixtures / "missing.mp3"), EMCIDeviceError);
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_TRUE(PlayToEnd(player));
}

// A sound server that takes its time to open a device: each opening waits until the test opens
// the gate (or 10 s pass, so that a fault ends the test rather than hanging it).
class SlowDevice : public testing::Test {
protected:
    void SetUp() override { player.Open(kTone); }

    void OpenGate() { gate.set_value(); }

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> openings{0};
    std::atomic<bool> gateTimedOut{false}; // what a Play() that waits for the device leads to
    Mpg123Player player{[this] {
        ++openings;
        if (opened.wait_for(10s) == std::future_status::timeout)
            gateTimedOut = true;
    }};

    void TearDown() override { EXPECT_FALSE(gateTimedOut); }
};

// The alert window's timer must not wait for the device: Play() returns while it is opening.
TEST_F(SlowDevice, PlayReturnsAtOnceAndTheSoundFollowsTheDevice) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return openings == 1; }));
    EXPECT_EQ(player.Position(), 0);
    player.Play(); // a second Play() while opening waits for the same device
    OpenGate();
    EXPECT_TRUE(WaitFor([&] { return player.Position() >= 100; }));
    EXPECT_EQ(openings, 1);
}

TEST_F(SlowDevice, StopWhileOpeningCancelsThePlay) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return openings == 1; }));
    player.Stop();
    OpenGate();
    // The device would have played 300 ms of the tone by now; the sound stays at its start.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(player.Position(), 0);

    player.Play();
    EXPECT_TRUE(WaitFor([&] { return player.Position() >= 100; }));
    EXPECT_EQ(openings, 2);
}

TEST_F(SlowDevice, PlayAfterAStopWhileOpeningStillPlays) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return openings == 1; }));
    player.Stop();
    player.Play();
    OpenGate();
    EXPECT_TRUE(WaitFor([&] { return player.Position() >= 100; }));
    EXPECT_EQ(openings, 1);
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

TEST(Mpg123PlayerOpenAhead, OpenTakesOverTheSoundDecodedAhead) {
    Mpg123Player player;
    player.OpenAhead(kTone);
    player.Open(kTone);
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_TRUE(PlayToEnd(player));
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

// A download cut short still holds whole frames: mpg123 decodes those and the sound is simply
// shorter. 12000 of the tone's 25076 bytes hold 27 whole audio frames after the tag frame,
// 27 x 1152 samples less the 1105-sample encoder delay: 680 ms.
TEST(Mpg123PlayerOpen, TruncatedFilePlaysItsWholeFrames) {
    const TempDir dir;
    const fs::path path = WriteFile(dir.path() / "sound.mp3", ReadFile(kTone).substr(0, 12000));
    Mpg123Player player;
    player.Open(path);
    EXPECT_NEAR(player.Length(), 680, 1);
    EXPECT_TRUE(PlayToEnd(player));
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
