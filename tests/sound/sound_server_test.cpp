// SPDX-License-Identifier: MIT
// The player on a real sound server: CTest runs this against a private PulseAudio with a null
// sink "t" (with_sound_server.sh), and the test records what the sink plays from its monitor.

#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sound::Mpg123Player;
using sound_test::kFixtures;
using sound_test::PeakStep;
using sound_test::WaitFor;

constexpr std::size_t Rate = 44100;
constexpr std::size_t ChunkFrames = Rate / 100; // 10 ms

// What the sink plays, recorded from its monitor on a thread of its own, with the time each
// 10-ms chunk came in. The monitor gets the sound when the sink mixes it, which is at most the
// sink's latency before it would be heard: times taken here are early, never late.
class MonitorRecording {
public:
    MonitorRecording() {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, Rate, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = ChunkFrames * sizeof(std::int16_t);
        int error = 0;
        source_ = pa_simple_new(nullptr, "sound_server_test", PA_STREAM_RECORD, "t.monitor",
                                "monitor", &spec, nullptr, &attributes, &error);
        if (source_ == nullptr) {
            ADD_FAILURE() << "cannot record the sink's monitor: " << error;
            return;
        }
        thread_ = std::thread([this] { Record(); });
        // Recording has begun once the monitor delivers: a sound started earlier is cut short.
        EXPECT_TRUE(WaitFor([this] { return Samples().size() >= 10 * ChunkFrames; }));
    }

    ~MonitorRecording() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (source_ != nullptr) {
            pa_simple_free(source_);
        }
    }

    MonitorRecording(const MonitorRecording &) = delete;
    MonitorRecording &operator=(const MonitorRecording &) = delete;

    std::vector<std::int16_t> Samples() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }

    // When sample `index` came in.
    Clock::time_point ArrivalOf(std::size_t index) const {
        const std::lock_guard lock(mutex_);
        return arrivals_.at(index / ChunkFrames);
    }

private:
    void Record() {
        std::vector<std::int16_t> chunk(ChunkFrames);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(source_, chunk.data(), chunk.size() * sizeof(std::int16_t), &error) <
                0) {
                return;
            }
            const std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), chunk.begin(), chunk.end());
            arrivals_.push_back(Clock::now());
        }
    }

    pa_simple *source_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::vector<Clock::time_point> arrivals_;
    std::thread thread_;
};

struct Heard {
    std::size_t first = 0; // the first sample above the noise floor
    std::size_t last = 0;  // the last one
    int peak = 0;
};

Heard Find(const std::vector<std::int16_t> &samples) {
    constexpr int floor = 8; // the server's resampling and mixing leave a few units of noise
    Heard heard;
    bool found = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int level = std::abs(int{samples[i]});
        if (level > floor) {
            heard.first = found ? heard.first : i;
            heard.last = i;
            found = true;
        }
        heard.peak = std::max(heard.peak, level);
    }
    return heard;
}

class SoundServer : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "run through with_sound_server.sh, as CTest does";
        }
    }
};

// The stream holds a quarter of a second ahead, yet a stop in the middle of the 440 Hz tone is
// heard within the server's latency, ramped down rather than cut, and the position is where
// the sound was heard to stop, so that the next alert resumes it there.
TEST_F(SoundServer, StopIsHeardAtOnceWithoutAClickAndThePositionIsWhereItStopped) {
    MonitorRecording recording;
    Clock::time_point stopped;
    std::int32_t stoppedAt = 0;
    {
        Mpg123Player player;
        player.Open(kFixtures / "tone-1500ms.mp3");
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return Find(recording.Samples()).peak > 15000; }));
        std::this_thread::sleep_for(500ms);
        player.Stop();
        stopped = Clock::now();
        stoppedAt = player.Position();
        std::this_thread::sleep_for(400ms);
    }
    const std::vector<std::int16_t> samples = recording.Samples();
    const Heard heard = Find(samples);
    ASSERT_GT(heard.peak, 15000);
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
        recording.ArrivalOf(heard.last) - stopped);
    std::printf("the sink played the tone until %lld ms after Stop() returned\n",
                static_cast<long long>(late.count()));
    EXPECT_LE(late, 120ms) << "the fade-out queued behind the stream's buffer";

    const double heardMs = static_cast<double>(heard.last + 1 - heard.first) * 1000 / Rate;
    EXPECT_NEAR(heardMs, stoppedAt, 15) << "the position is not where the sound stopped";

    const int ownStep = PeakStep(samples, heard.first + Rate / 10, heard.first + Rate / 5);
    const int stopStep = PeakStep(samples, heard.last - Rate / 50, heard.last + Rate / 50);
    std::printf("peak step at the stop %d, in the tone %d\n", stopStep, ownStep);
    EXPECT_LE(stopStep, ownStep * 11 / 10) << "a click at the stop";
}

// Stopped and started again, it goes on from where it stopped: the tone's whole length is
// heard, in two pieces.
TEST_F(SoundServer, PlayAfterStopPlaysTheRestOfTheSound) {
    MonitorRecording recording;
    Mpg123Player player;
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 600; }));
    player.Stop();
    std::this_thread::sleep_for(300ms);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    std::this_thread::sleep_for(600ms); // the server still holds the last of it
    player.Stop();

    const std::vector<std::int16_t> samples = recording.Samples();
    std::size_t loud = 0;
    for (const std::int16_t s : samples) {
        loud += std::abs(int{s}) > 8 ? 1 : 0;
    }
    // A sine is near zero at a few samples of each period; allow 2 % for those and the fades.
    EXPECT_NEAR(static_cast<double>(loud) * 1000 / Rate, player.Length(), player.Length() / 50.0);
}

// Looped as the alert window loops it (a position check every 200 ms, Play() once it is within
// 50 ms of its end), the tone comes again within a tick of its end: no silence inside the
// recording lasts longer than that, and all three repetitions are heard whole.
TEST_F(SoundServer, LoopedLikeTheAlertItRepeatsWithinATick) {
    MonitorRecording recording;
    Mpg123Player player;
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    for (int plays = 1;;) {
        std::this_thread::sleep_for(200ms);
        if (player.Position() > player.Length() - 50) {
            if (player.Position() == player.Length() && plays++ == 3) {
                break;
            }
            player.Play();
        }
    }
    std::this_thread::sleep_for(600ms); // the server still holds the last of it
    player.Stop();

    const std::vector<std::int16_t> samples = recording.Samples();
    const Heard heard = Find(samples);
    std::size_t loud = 0;
    std::size_t quiet = 0;
    std::size_t longestQuiet = 0;
    for (std::size_t i = heard.first; i <= heard.last; ++i) {
        const bool isLoud = std::abs(int{samples[i]}) > 8;
        loud += isLoud ? 1 : 0;
        quiet = isLoud ? 0 : quiet + 1;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    std::printf("longest silence between repetitions %.1f ms\n", longestQuiet * 1000.0 / Rate);
    EXPECT_LE(longestQuiet * 1000 / Rate, 200u);
    EXPECT_NEAR(static_cast<double>(loud) * 1000 / Rate, 3 * player.Length(),
                3 * player.Length() / 50.0);
}

} // namespace
