// SPDX-License-Identifier: MIT
// What the player hands to the audio device, captured by SDL's disk driver. CTest runs this with
// SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE naming the capture file, which SDL rewrites for
// every device it opens.

#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sound::Mpg123Player;
using sound_test::kFixtures;
using sound_test::PeakStep;
using sound_test::ReadFile;
using sound_test::WaitFor;

class DiskCapture : public testing::Test {
protected:
    void SetUp() override {
        const char *driver = std::getenv("SDL_AUDIODRIVER");
        const char *file = std::getenv("SDL_DISKAUDIOFILE");
        if (driver == nullptr || std::string_view(driver) != "disk" || file == nullptr) {
            GTEST_SKIP()
                << "run with SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set, as CTest does";
        }
        capture_ = file;
    }

    std::uintmax_t Written() const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(capture_, error);
        return error ? 0 : size;
    }

    // Opens the sound, plays it once to its end, closes the device, and returns every sample
    // the device wrote.
    std::vector<std::int16_t> PlayOnce(const fs::path &mp3) {
        {
            Mpg123Player player;
            player.Open(mp3);
            player.Play();
            EXPECT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
        } // closing the device writes out its last buffer
        const std::string bytes = ReadFile(capture_);
        std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
        return samples;
    }

    fs::path capture_;
};

struct Sound {
    std::size_t first = 0; // index of the first non-zero sample
    std::size_t last = 0;  // index of the last non-zero sample
    int peak = 0;          // largest magnitude
};

Sound Find(const std::vector<std::int16_t> &samples) {
    const auto nonZero = [](std::int16_t s) { return s != 0; };
    const auto first = std::find_if(samples.begin(), samples.end(), nonZero);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), nonZero);
    Sound sound;
    if (first == samples.end()) {
        return sound;
    }
    sound.first = static_cast<std::size_t>(first - samples.begin());
    sound.last = samples.size() - 1 - static_cast<std::size_t>(last - samples.rbegin());
    for (const std::int16_t s : samples) {
        sound.peak = std::max(sound.peak, std::abs(int{s}));
    }
    return sound;
}

// The whole sound reaches the device once, with neither a gap nor padding: the non-silent
// stretch is as long as the synthesised sound. A sine starts and ends near zero, so its first
// and last samples may decode as 0: that, and nothing else, is the 1 ms of slack.
struct WholeCase {
    const char *file;
    std::size_t values; // samples of all channels together, as synthesised
    int minPeak, maxPeak;
};

class DiskCaptureWhole : public DiskCapture, public testing::WithParamInterface<WholeCase> {};

TEST_P(DiskCaptureWhole, SoundReachesTheDeviceWhole) {
    const WholeCase &c = GetParam();
    const std::vector<std::int16_t> samples = PlayOnce(kFixtures / c.file);
    const Sound sound = Find(samples);
    ASSERT_GT(sound.peak, 0) << "only silence reached the device";
    const std::size_t span = sound.last - sound.first + 1;
    const std::size_t slack = c.values / 1000; // at least 1 ms of every channel
    EXPECT_NEAR(static_cast<double>(span), static_cast<double>(c.values),
                static_cast<double>(slack));
    EXPECT_GE(sound.peak, c.minPeak);
    EXPECT_LE(sound.peak, c.maxPeak);
}

INSTANTIATE_TEST_SUITE_P(
    , DiskCaptureWhole,
    testing::Values(
        // Made at half of full scale (16384); MP3 coding moves the peak by a few per cent.
        WholeCase{"tone-1500ms.mp3", 66150, 15500, 17300},
        // 2 s of 48 kHz stereo: a quiet sine, then noise peaking near half of full scale.
        WholeCase{"vbr-2000ms.mp3", 2 * 96000, 12000, 20000}),
    [](const auto &info) { return sound_test::TestName(info.param.file); });

// Reads the whole capture as samples.
std::vector<std::int16_t> Captured(const fs::path &capture) {
    const std::string bytes = ReadFile(capture);
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

// A stopped sound lets go of its device once the fade-out has been played: the device's thread
// does not run while nothing plays, and Play() starts a new capture.
TEST_F(DiskCapture, StoppedSoundLetsGoOfItsDevice) {
    Mpg123Player player;
    player.Open(kFixtures / "tone-1500ms.mp3");
    const auto settled = [&] {
        const std::uintmax_t before = Written();
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a running device writes
        return Written() == before;
    };
    player.Stop();
    EXPECT_TRUE(WaitFor(settled));

    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 300; }));
    player.Stop();
    EXPECT_TRUE(WaitFor(settled)) << "the device was not closed after the stop";
    const std::int32_t stoppedAt = player.Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(player.Position(), stoppedAt);
    EXPECT_LT(player.Position(), player.Length());
}

// A stop in the middle of the 440 Hz tone ramps it down to silence in a few milliseconds: no
// step at the stop is steeper than the tone's own, where cutting the wave would jump by up to
// its full height (16384).
TEST_F(DiskCapture, StopFadesOutWithoutAClick) {
    std::int32_t stoppedAt = 0;
    {
        Mpg123Player player;
        player.Open(kFixtures / "tone-1500ms.mp3");
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return player.Position() >= 700; }));
        player.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the fade is played
        stoppedAt = player.Position();
    } // waits until the device is closed

    const std::vector<std::int16_t> samples = Captured(capture_);
    const Sound sound = Find(samples);
    ASSERT_GT(sound.peak, 15000);
    const std::size_t end = sound.last + 1;
    constexpr std::size_t rate = 44100;
    // What reached the device is the sound up to where the position stopped.
    EXPECT_NEAR(static_cast<double>(end - sound.first) * 1000 / rate, stoppedAt, 2);
    const int ownStep = PeakStep(samples, sound.first + rate / 10, sound.first + rate / 5);
    const int stopStep = PeakStep(samples, end - rate / 50, end + 1);
    std::printf("peak step at the stop %d, in the tone %d\n", stopStep, ownStep);
    EXPECT_LE(stopStep, ownStep * 11 / 10);
    // The last millisecond is the foot of the ramp.
    const auto [low, high] =
        std::minmax_element(samples.begin() + static_cast<long>(end - rate / 1000),
                            samples.begin() + static_cast<long>(end));
    EXPECT_LE(std::max(-int{*low}, int{*high}), sound.peak / 4) << "the sound was cut, not faded";
    // And the ramp is short: 10 ms before the end the tone is still at full height.
    const auto [low10, high10] =
        std::minmax_element(samples.begin() + static_cast<long>(end - rate / 50),
                            samples.begin() + static_cast<long>(end - rate / 100));
    EXPECT_GE(std::max(-int{*low10}, int{*high10}), sound.peak * 9 / 10);
}

// Our reminder sound: 1 to 3 s, loud, and both of its ends meet silence smoothly, so repeating
// it does not click. A sound that starts or stops abruptly, even on a zero crossing, reaches a
// sizeable part of its peak within a quarter of a millisecond; ours stays under 1 % of full scale.
TEST_F(DiskCapture, ReminderSoundIsLoudAndLoopsWithoutAClick) {
    const fs::path asset{SOUND_TEST_ASSET};
    {
        Mpg123Player player;
        player.Open(asset);
        EXPECT_GE(player.Length(), 1000);
        EXPECT_LE(player.Length(), 3000);
    }
    const std::vector<std::int16_t> samples = PlayOnce(asset);
    const Sound sound = Find(samples);
    EXPECT_GE(sound.peak, 32768 / 2) << "too quiet";

    constexpr std::size_t edge = 11; // a quarter of a millisecond at 44.1 kHz
    ASSERT_GT(sound.last - sound.first, 2 * edge);
    const auto loudest = [&](std::size_t from) {
        const auto [low, high] =
            std::minmax_element(samples.begin() + from, samples.begin() + from + edge);
        return std::max(-int{*low}, int{*high});
    };
    EXPECT_LE(loudest(sound.first), 328) << "abrupt start";
    EXPECT_LE(loudest(sound.last + 1 - edge), 328) << "abrupt end";
}

} // namespace
