// SPDX-License-Identifier: MIT
// The player playing in real time on SDL's dummy device (CTest sets SDL_AUDIODRIVER=dummy): the
// position against the clock, and a device that is slow to open. The same logic is checked
// without real time, on a fake output, in player_logic_test.cpp.

#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <ostream>
#include <string>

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

TEST(Mpg123PlayerOpenAhead, OpenTakesOverTheSoundDecodedAhead) {
    Mpg123Player player;
    player.OpenAhead(kTone);
    player.Open(kTone);
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_TRUE(PlayToEnd(player));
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
} // namespace
