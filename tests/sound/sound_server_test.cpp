// SPDX-License-Identifier: MIT
// The player on a real sound server: CTest runs this against a private PulseAudio with a null
// sink "t" (with_sound_server.sh), and the test records what the sink plays from its monitor.

#include "monitor_recording.h"
#include "sound/mpg123_player.h"
#include "sound/pulse_output.h"
#include "sound_test_support.h"
#include "window_logic/alert_window.h"
#include "window_logic/dialogs.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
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

// In 10-ms pieces unless asked otherwise.
class MonitorRecording : public sound_test::MonitorRecording {
public:
    explicit MonitorRecording(std::chrono::milliseconds piece = 10ms)
        : sound_test::MonitorRecording(piece, "sound_server_test") {}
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

// A stretch of samples at the noise floor, [begin, end).
struct Silence {
    std::size_t begin;
    std::size_t end;
    std::size_t Length() const { return end - begin; }
};

// The silences of at least `shortest` samples between first and last.
std::vector<Silence> SilencesIn(const std::vector<std::int16_t> &samples, std::size_t first,
                                std::size_t last, std::size_t shortest) {
    std::vector<Silence> silences;
    std::size_t quietFrom = first;
    for (std::size_t i = first; i <= last && i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) > 8) {
            if (i - quietFrom >= shortest) {
                silences.push_back({quietFrom, i});
            }
            quietFrom = i + 1;
        }
    }
    return silences;
}

bool HearsTheTone(const MonitorRecording &recording) {
    return WaitFor([&] { return Find(recording.Samples()).peak > 15000; });
}

class SoundServer : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "run through with_sound_server.sh, as CTest does";
        }
    }
};

// The stream holds 0.8 s ahead, yet a stop in the middle of the 440 Hz tone is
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
        ASSERT_TRUE(HearsTheTone(recording));
        std::this_thread::sleep_for(500ms);
        player.Stop();
        stopped = Clock::now();
        std::this_thread::sleep_for(400ms);
        stoppedAt = player.Position(); // where the fade-out left it
    }
    const std::vector<std::int16_t> samples = recording.Samples();
    const Heard heard = Find(samples);
    ASSERT_GT(heard.peak, 15000);
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
        recording.MixedAt(heard.last) - stopped);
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

// Stopped and started again, it goes on from where it stopped, faded out and in: the tone's
// whole length is heard, in two pieces.
TEST_F(SoundServer, PlayAfterStopPlaysTheRestOfTheSound) {
    MonitorRecording recording;
    Mpg123Player player;
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    // While it plays, the position is what the server was handed, up to 0.8 s ahead of what is
    // heard: the stop goes by the recording, in the middle of the tone.
    ASSERT_TRUE(HearsTheTone(recording));
    std::this_thread::sleep_for(500ms);
    player.Stop();
    std::this_thread::sleep_for(300ms);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    std::this_thread::sleep_for(1000ms); // the server still holds the last 0.8 s
    player.Stop();

    const std::vector<std::int16_t> samples = recording.Samples();
    std::size_t loud = 0;
    for (const std::int16_t s : samples) {
        loud += std::abs(int{s}) > 8 ? 1 : 0;
    }
    // A sine is near zero at a few samples of each period; allow 2 % for those and the fades.
    EXPECT_NEAR(static_cast<double>(loud) * 1000 / Rate, player.Length(), player.Length() / 50.0);

    // It starts at its first sample (the 440 Hz sine rises from zero by some 1030 a sample), and
    // neither the stop nor the resume, on either side of the pause, steps further than the tone
    // itself does at its start and in its first 200 ms.
    const Heard heard = Find(samples);
    EXPECT_LE(std::abs(int{samples[heard.first]}), 1300) << "the start of the sound was lost";
    const int ownStep = PeakStep(samples, heard.first, heard.first + Rate / 5);
    std::size_t stop = heard.first;
    std::size_t quiet = 0;
    for (std::size_t i = heard.first; i <= heard.last && quiet < Rate / 10; ++i) {
        quiet = std::abs(int{samples[i]}) > 8 ? 0 : quiet + 1;
        stop = quiet == 0 ? i : stop;
    }
    std::size_t resume = stop + 1;
    while (resume <= heard.last && std::abs(int{samples[resume]}) <= 8) {
        ++resume;
    }
    ASSERT_LT(resume, heard.last) << "no pause heard";
    const int stopStep = PeakStep(samples, stop - Rate / 50, stop + 2);
    const int resumeStep = PeakStep(samples, resume - 1, resume + Rate / 50);
    std::printf("first sample %d; peak step at the stop %d, at the resume %d, in the tone %d\n",
                samples[heard.first], stopStep, resumeStep, ownStep);
    EXPECT_LE(stopStep, ownStep * 11 / 10) << "a click at the stop";
    EXPECT_LE(resumeStep, ownStep * 11 / 10) << "a click at the resume";
}

// A program held up for longer than the 0.8 s its stream holds (here the output's own thread,
// kept from running for 1.5 s by its lock) lets the stream run dry. The server then asks for more
// before it reports the underrun, so what ends the silence must already be ramped up from it,
// after a lead-in of silence (a sink that mixed ahead skips the first milliseconds of what comes),
// and nothing later may ramp it again in the middle of the wave. PipeWire 0.3.65 plays some 10 ms
// of stale sound as it starts again, before the lead-in: that is shown, not judged.
TEST_F(SoundServer, AfterTheStreamRanDryTheSoundComesBackRampedUp) {
    MonitorRecording recording;
    std::atomic<sound::AudioOutput *> output{nullptr};
    Mpg123Player::Settings settings;
    settings.openOutput = [&output](sound::PcmSource &source, sound::OutputEvents &events) {
        auto opened = std::make_unique<sound::PulseOutput>(source, events);
        output = opened.get();
        return std::unique_ptr<sound::AudioOutput>(std::move(opened));
    };
    Mpg123Player player(std::move(settings));
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    ASSERT_TRUE(HearsTheTone(recording));
    ASSERT_NE(output.load(), nullptr);
    output.load()->Lock();
    std::this_thread::sleep_for(1500ms);
    output.load()->Unlock();
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    std::this_thread::sleep_for(1000ms); // the server still holds what was written last
    player.Stop();

    const std::vector<std::int16_t> samples = recording.Samples();
    const Heard heard = Find(samples);
    const int ownStep = PeakStep(samples, heard.first, heard.first + Rate / 10);
    const std::vector<Silence> silences = SilencesIn(samples, heard.first, heard.last, Rate / 1000);
    const auto dry = std::find_if(silences.begin(), silences.end(), [](const Silence &silence) {
        return silence.Length() >= Rate / 2;
    });
    ASSERT_NE(dry, silences.end()) << "the stream did not run dry";
    // The lead-in, if the server played something of its own ahead of it.
    const auto leadIn = std::next(dry);
    const bool apart = leadIn != silences.end() && leadIn->begin < dry->end + Rate / 20 &&
                       leadIn->Length() >= Rate / 100;
    const std::size_t resume = apart ? leadIn->end : dry->end;
    ASSERT_LT(resume + Rate / 10, heard.last) << "nothing came after the stream ran dry";
    const int resumeStep = PeakStep(samples, resume - 1, resume + Rate / 50);
    std::printf("silent for %zu ms, then %zu ms of the server's own; peak step at the resume %d,"
                " in the tone %d\n",
                dry->Length() * 1000 / Rate, apart ? (leadIn->begin - dry->end) * 1000 / Rate : 0,
                resumeStep, ownStep);
    EXPECT_LE(resumeStep, ownStep * 11 / 10) << "a click where the sound came back";
    // A server that loses sound on a busy machine (PipeWire drops whole cycles of every client's
    // stream) leaves silences that are not the program's doing: what follows is then not judged.
    const auto lost = std::find_if(silences.begin(), silences.end(), [&](const Silence &silence) {
        return silence.begin > resume + Rate / 50 && silence.begin < heard.last;
    });
    const std::size_t judgedTo = lost == silences.end() ? heard.last - Rate / 50 : lost->begin;
    EXPECT_LE(PeakStep(samples, resume + Rate / 50, judgedTo), ownStep * 11 / 10)
        << "a click after the sound came back";
}

// PipeWire takes a stream's sound a whole graph cycle at a time, and reports only what it has
// taken: a fade written just ahead of that is too late for the next cycle, which has already
// taken it, and the wave is cut. Its cycle is longest (42.7 ms) when no other stream asks for a
// shorter one, as this recording in 100-ms pieces does not. Stopped at several moments of the
// cycle, every stop and resume should be ramped: no step anywhere larger than the tone's own.
// Whether a stop lands in time is a race with the server's cycle, which a busy machine can lose,
// so this is a measurement rather than a check: bench/stop-clicks.sh runs it many times and
// counts the runs that clicked.
TEST_F(SoundServer, DISABLED_EveryStopIsRampedWhereverTheServerIsInItsCycle) {
    MonitorRecording recording(100ms);
    Mpg123Player player;
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    ASSERT_TRUE(HearsTheTone(recording));
    // Seven stops, 80 to 110 ms apart, all before the tone's own end.
    for (int stop = 0; stop < 7; ++stop) {
        std::this_thread::sleep_for(80ms + stop * 5ms);
        player.Stop();
        std::this_thread::sleep_for(300ms);
        player.Play();
    }
    player.Stop();
    std::this_thread::sleep_for(300ms);
    ASSERT_LT(player.Position(), player.Length()) << "the tone came to its end";

    const std::vector<std::int16_t> samples = recording.Samples();
    const Heard heard = Find(samples);
    const int ownStep = PeakStep(samples, heard.first, heard.first + Rate / 10);
    std::vector<double> clicks; // ms into the recording
    for (std::size_t i = heard.first + 1; i <= heard.last + 1 && i < samples.size(); ++i) {
        if (std::abs(int{samples[i]} - int{samples[i - 1]}) > ownStep * 11 / 10) {
            clicks.push_back(static_cast<double>(i) * 1000 / Rate);
            i += Rate / 100;
        }
    }
    // Appended piece by piece: at -O2, GCC 12 takes the inlined insert of `" " + std::string`
    // for a memcpy that overlaps itself, a false -Wrestrict.
    std::string at;
    for (const double ms : clicks) {
        at += ' ';
        at += std::to_string(static_cast<int>(ms));
    }
    EXPECT_TRUE(clicks.empty()) << clicks.size() << " clicks (tone's own step " << ownStep
                                << ") at ms" << at;
}

// Looped as the alert window loops it (a position check every 200 ms, Play() once it is within
// 50 ms of its end), the tone comes again within a tick of its end: no silence inside the
// recording lasts longer than that, and all three repetitions are heard whole. A busy machine
// can make a tick late, and then the Play() comes late: the tick is as long as it was measured.
TEST_F(SoundServer, LoopedLikeTheAlertItRepeatsWithinATick) {
    MonitorRecording recording;
    Mpg123Player player;
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    Clock::duration longestTick = 200ms;
    for (int plays = 1;;) {
        const Clock::time_point tick = Clock::now();
        std::this_thread::sleep_for(200ms);
        longestTick = std::max(longestTick, Clock::now() - tick);
        if (player.Position() > player.Length() - 50) {
            if (player.Position() == player.Length() && plays++ == 3) {
                break;
            }
            player.Play();
        }
    }
    std::this_thread::sleep_for(1000ms); // the server still holds the last 0.8 s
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
    const auto tickMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestTick);
    std::printf("longest silence between repetitions %.1f ms, longest tick %lld ms\n",
                longestQuiet * 1000.0 / Rate, static_cast<long long>(tickMs.count()));
    EXPECT_LE(longestQuiet * 1000 / Rate, static_cast<std::size_t>(tickMs.count()));
    EXPECT_NEAR(static_cast<double>(loud) * 1000 / Rate, 3 * player.Length(),
                3 * player.Length() / 50.0);
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Forwards to a player, keeping what its last refused play said.
class Telling final : public sound::MediaPlayer {
public:
    explicit Telling(sound::MediaPlayer &player)
        : player_(player) {}
    void Open(const fs::path &fileName) override { player_.Open(fileName); }
    std::int32_t Length() const override { return player_.Length(); }
    std::int32_t Position() const override { return player_.Position(); }
    void Play() override {
        try {
            player_.Play();
        } catch (const sound::EMCIDeviceError &error) {
            const std::lock_guard lock(mutex_);
            said_ = error.what();
            throw;
        }
    }
    void Stop() override { player_.Stop(); }
    bool Heard() const override { return player_.Heard(); }
    std::string Said() const {
        const std::lock_guard lock(mutex_);
        return said_;
    }

private:
    sound::MediaPlayer &player_;
    mutable std::mutex mutex_;
    std::string said_;
};

// Keeps the reports instead of showing them.
class KeptReports final : public window_logic::Dialogs {
public:
    void ShowNotice(const std::string &) override {}
    void ShowErrorReport(const std::string &message) override {
        const std::lock_guard lock(mutex_);
        reports_.push_back(message);
    }
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    bool QuestionOpen() const override { return false; }
    std::vector<std::string> Reports() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
};

std::uint64_t SteadyMilliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

// The alert window's behaviour (window_logic::AlertWindow) with the real player, on a thread of
// its own as the window's thread: the sound opened at creation, FormShow() at a show, the tick
// every 200 ms, and one at once after a hide, as the window posts it. The bell's times are kept.
class AlertTicks final : private window_logic::AlertWindowView {
public:
    explicit AlertTicks(Mpg123Player::Settings settings = {})
        : thread_([this, settings] { Run(settings); }) {
        EXPECT_TRUE(WaitFor([this] { return ticks_ > 0; }));
    }
    ~AlertTicks() { End(); }
    AlertTicks(const AlertTicks &) = delete;
    AlertTicks &operator=(const AlertTicks &) = delete;

    void Show() { Set(true); }
    void Hide() { Set(false); }
    int Bells() const {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(bells_.size());
    }
    std::vector<Clock::time_point> BellTimes() const {
        const std::lock_guard lock(mutex_);
        return bells_;
    }
    // What the player said when it last refused to play.
    std::string LastBell() const { return telling_ ? telling_->Said() : ""; }
    std::vector<std::string> Reports() const { return dialogs_.Reports(); }
    // The first tick at or after `from` that found the player heard, in milliseconds after it;
    // -1 when none did.
    long long HeardAfter(Clock::time_point from) const {
        const std::lock_guard lock(mutex_);
        for (const Clock::time_point at : heardFrom_) {
            if (at >= from) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(at - from).count();
            }
        }
        return -1;
    }
    int Ticks() const { return ticks_; }
    // The longest that one call on the alert took, its end included.
    std::chrono::milliseconds LongestCall() const { return std::chrono::milliseconds(longest_); }
    // Ends the player, and its thread.
    void End() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void Set(bool shown) {
        {
            const std::lock_guard lock(mutex_);
            shown_ = shown;
        }
        wake_.notify_all();
    }

    template <typename Call> void Timed(Call call) {
        const Clock::time_point start = Clock::now();
        call();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        longest_ = std::max<long long>(longest_, took.count());
    }

    void Run(const Mpg123Player::Settings &settings) {
        std::optional<Mpg123Player> player;
        std::optional<window_logic::AlertWindow> alert;
        Timed([&] {
            player.emplace(settings);
            telling_.emplace(*player);
            window_logic::AlertWindowView &view = *this;
            alert.emplace(view, *telling_, dialogs_, SteadyMilliseconds);
            alert->FormCreate(kFixtures / "tone-1500ms.mp3");
        });
        std::unique_lock lock(mutex_);
        while (!quit_) {
            const bool showing = shown_ && !shownNow_;
            shownNow_ = shown_;
            lock.unlock();
            Timed([&] {
                if (showing) {
                    alert->FormShow();
                } else {
                    alert->Timer1Timer();
                }
            });
            NoteHeard(telling_->Heard());
            ++ticks_;
            lock.lock();
            const bool was = shownNow_;
            wake_.wait_for(lock, 200ms, [&] { return quit_ || shown_ != was; });
        }
        lock.unlock();
        Timed([&] {
            alert.reset();
            player.reset();
        });
    }

    void NoteHeard(bool heard) {
        const std::lock_guard lock(mutex_);
        if (heard && !heard_) {
            heardFrom_.push_back(Clock::now());
        }
        heard_ = heard;
    }

    bool IsShown() const override { return shownNow_; }
    void KeepInFront() override {}
    void RingBell() override {
        const std::lock_guard lock(mutex_);
        bells_.push_back(Clock::now());
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool shown_ = false;
    bool quit_ = false;
    std::atomic<bool> shownNow_{false}; // as the tick sees it
    std::atomic<int> ticks_{0};
    std::atomic<long long> longest_{0};
    std::vector<Clock::time_point> bells_;
    bool heard_ = false;
    std::vector<Clock::time_point> heardFrom_; // when the player began to say it is heard
    KeptReports dialogs_;
    std::optional<Telling> telling_;
    std::thread thread_; // last: starts once the rest exists
};

long long MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The first bell at or after `from`, in milliseconds after it; -1 when none rang.
long long FirstBellAfter(const AlertTicks &alert, Clock::time_point from) {
    for (const Clock::time_point bell : alert.BellTimes()) {
        if (bell >= from) {
            return MillisecondsBetween(from, bell);
        }
    }
    return -1;
}

// The checks below are on a loaded machine as well as an idle one: the figures they print are
// the measurements, and the bounds leave room for a tick that comes late.
constexpr long long BellBound = 700; // within half a second, and a late tick
// The sound server that with_sound_server.sh runs now, and starts again once it dies.
class ServerProcess {
public:
    static pid_t Pid() {
        return static_cast<pid_t>(
            std::stol(sound_test::ReadFile(std::getenv("SOUND_SERVER_PIDFILE"))));
    }
    static bool Ready() { return fs::exists(std::getenv("SOUND_SERVER_READY")); }
    static void Hold(bool hold) {
        const fs::path file = std::getenv("SOUND_SERVER_HOLD");
        if (hold) {
            sound_test::WriteFile(file, "");
        } else {
            fs::remove(file);
        }
    }
    // Kills it, and returns once with_sound_server.sh has seen it gone.
    static void Kill() {
        kill(Pid(), SIGKILL);
        EXPECT_TRUE(WaitFor([] { return !Ready(); }));
    }
};

class SoundServerFailure : public SoundServer {
protected:
    void TearDown() override { ServerProcess::Hold(false); }
};

// The bells rung from `from` on, as milliseconds after it.
std::vector<long long> BellsSince(const AlertTicks &alert, Clock::time_point from) {
    std::vector<long long> after;
    for (const Clock::time_point bell : alert.BellTimes()) {
        if (bell >= from) {
            after.push_back(MillisecondsBetween(from, bell));
        }
    }
    return after;
}

std::string Joined(const std::vector<long long> &values) {
    std::string text;
    for (const long long value : values) {
        text += (text.empty() ? "" : " ") + std::to_string(value);
    }
    return text;
}

// When the recording first heard the tone from `from` on.
std::optional<Clock::time_point> ToneHeardSince(const MonitorRecording &recording,
                                                Clock::time_point from) {
    const std::vector<std::int16_t> samples = recording.Samples();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) > 8 && recording.MixedAt(i) >= from) {
            return recording.MixedAt(i);
        }
    }
    return std::nullopt;
}

// How long after `ready` the chime came back: when the recording first heard it, unless that was
// its first sample. PulseAudio's monitor delivers only what its null sink mixed some two seconds
// after the sink came up: the recording then only shows the chime was back by its start, and
// the time is the first tick that found the player's output taking the sound.
long long BackAfter(const AlertTicks &alert, const MonitorRecording &recording,
                    Clock::time_point ready, Clock::time_point heard) {
    const Clock::time_point began = recording.MixedAt(0);
    if (heard - began >= 20ms) {
        return MillisecondsBetween(ready, heard);
    }
    std::printf("(heard from the recording's start, %lld ms after the server had its sink; the "
                "player's output took the sound from %lld ms)\n",
                MillisecondsBetween(ready, began), alert.HeardAfter(ready));
    return alert.HeardAfter(ready);
}

// No bell rings once the chime is heard again, up to `until`.
void ExpectNoBellWhileHeard(const AlertTicks &alert, Clock::time_point heard,
                            Clock::time_point until) {
    for (const Clock::time_point bell : alert.BellTimes()) {
        EXPECT_FALSE(bell > heard && bell < until)
            << "a bell " << MillisecondsBetween(heard, bell) << " ms after the chime came back";
    }
}

// Killed between two alerts and not started again: the next alert rings the bell within half
// a second and once a repetition; a server started later is used by the alert after that, and
// no bell rings with its chime.
TEST_F(SoundServerFailure, WithTheServerGoneTheAlertRingsTheBellUntilOneIsBack) {
    AlertTicks alert;
    {
        MonitorRecording recording;
        alert.Show();
        ASSERT_TRUE(HearsTheTone(recording));
        alert.Hide();
        ServerProcess::Hold(true);
        ServerProcess::Kill();
    }
    const Clock::time_point shown = Clock::now();
    alert.Show();
    ASSERT_TRUE(WaitFor([&] { return BellsSince(alert, shown).size() >= 3; })) << "silent";
    const std::vector<long long> bells = BellsSince(alert, shown);
    std::printf("bells at %s ms after the show; the player said: %s\n", Joined(bells).c_str(),
                alert.LastBell().c_str());
    EXPECT_LE(bells[0], BellBound);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_GE(bells[i] - bells[i - 1], 1400) << "not once a repetition: " << Joined(bells);
        EXPECT_LE(bells[i] - bells[i - 1], 1500 + BellBound) << Joined(bells);
    }
    alert.Hide();

    ServerProcess::Hold(false);
    ASSERT_TRUE(WaitFor(&ServerProcess::Ready));
    MonitorRecording recording;
    const Clock::time_point again = Clock::now();
    alert.Show();
    ASSERT_TRUE(HearsTheTone(recording)) << "the server that came back is not used";
    std::this_thread::sleep_for(500ms);
    const auto heard = ToneHeardSince(recording, again);
    ASSERT_TRUE(heard);
    std::printf("the chime came %lld ms after the show\n", MillisecondsBetween(again, *heard));
    ExpectNoBellWhileHeard(alert, *heard, Clock::now());
}

// No server when the program starts: the start-up report says so, and a server that starts
// later is used, at the next alert and within a second during one.
TEST_F(SoundServerFailure, AServerThatStartsLateIsUsed) {
    ServerProcess::Hold(true);
    ServerProcess::Kill();
    AlertTicks alert;
    EXPECT_EQ(alert.Reports().size(), 1u);
    if (!alert.Reports().empty()) {
        std::printf("start-up report: %s\n", alert.Reports().front().c_str());
    }
    const Clock::time_point shown = Clock::now();
    alert.Show();
    ASSERT_TRUE(WaitFor([&] { return alert.Bells() >= 1; })) << "silent";
    EXPECT_LE(FirstBellAfter(alert, shown), BellBound);

    ServerProcess::Hold(false);
    ASSERT_TRUE(WaitFor(&ServerProcess::Ready));
    const Clock::time_point ready = Clock::now();
    MonitorRecording recording;
    ASSERT_TRUE(HearsTheTone(recording)) << "the server that started during the alert is unused";
    const auto heard = ToneHeardSince(recording, ready);
    ASSERT_TRUE(heard);
    const long long back = BackAfter(alert, recording, ready, *heard);
    std::printf("during an alert: the chime came %lld ms after the server had its sink\n", back);
    EXPECT_LE(back, 1000 + 500) << "one second, and a busy machine";
    std::this_thread::sleep_for(500ms);
    ExpectNoBellWhileHeard(alert, *heard, Clock::now());
    alert.Hide();
}

// Killed during an alert and started again at once: the bell rings at once, and the chime comes
// back within a second while the alert is still shown, without a bell from then on.
TEST_F(SoundServerFailure, AServerRestartedDuringAnAlertBringsTheChimeBack) {
    AlertTicks alert;
    Clock::time_point killed;
    {
        MonitorRecording recording;
        alert.Show();
        ASSERT_TRUE(HearsTheTone(recording));
        killed = Clock::now();
        ServerProcess::Kill();
    }
    ASSERT_TRUE(WaitFor(&ServerProcess::Ready));
    const Clock::time_point ready = Clock::now();
    MonitorRecording recording;
    ASSERT_TRUE(HearsTheTone(recording)) << "the chime did not come back";
    const auto heard = ToneHeardSince(recording, ready);
    ASSERT_TRUE(heard);
    const long long back = BackAfter(alert, recording, ready, *heard);
    const long long bell = FirstBellAfter(alert, killed);
    std::printf("bell %lld ms after the kill; the chime back %lld ms after the restarted server "
                "had its sink\n",
                bell, back);
    EXPECT_GE(bell, 0) << "no bell while the server was gone";
    EXPECT_LE(bell, BellBound);
    EXPECT_LE(back, 1000 + 500) << "one second, and a busy machine";
    std::this_thread::sleep_for(1s);
    ExpectNoBellWhileHeard(alert, *heard, Clock::now());
}

// A server that hangs (stopped) while the alert is shown holds nothing up: the ticks go on, the
// bell rings once the chime has stopped, and closing the alert and ending the player do not wait.
// It hangs once the stream has settled into its requests: before its first request, a null
// sink's own latency of two seconds looks like a hang for well over a second.
TEST_F(SoundServerFailure, AServerThatHangsHoldsNothingUp) {
    MonitorRecording recording;
    AlertTicks alert;
    alert.Show();
    ASSERT_TRUE(HearsTheTone(recording));
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(alert.Bells(), 0) << "a bell while the chime was heard";
    const pid_t pid = ServerProcess::Pid();
    const Clock::time_point stopped = Clock::now();
    kill(pid, SIGSTOP);
    EXPECT_TRUE(WaitFor([&] { return alert.Bells() >= 1; })) << "a silent alert";
    const long long bell = FirstBellAfter(alert, stopped);
    alert.Hide();
    const int ticks = alert.Ticks();
    EXPECT_TRUE(WaitFor([&] { return alert.Ticks() >= ticks + 5; })) << "the ticks stopped";
    alert.End(); // while the server is still stopped
    kill(pid, SIGCONT);
    std::printf("bell %lld ms after the server hung; the longest call on the alert took %lld ms\n",
                bell, static_cast<long long>(alert.LongestCall().count()));
    // A request every 0.3 s or so; half a second without one, and a tick.
    EXPECT_LE(bell, 300 + BellBound);
}

// Closed at random points of the loop, and just before its loop point: silent within 200 ms of
// the close, and nothing of the next repetition sounds after it. Each close is on a fresh alert,
// whose chime starts from its beginning, so that the loop point is known from the recording.
TEST_F(SoundServer, TheCloseSilencesTheChimeWithin200MsAndNothingOfTheNextRepetitionSounds) {
    const unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    std::srand(seed);
    std::vector<long long> offsets = {1500 - 40, 1500 - 15, 1500 + 5};
    for (int i = 0; i < 8; ++i) {
        offsets.push_back(100 + std::rand() % 1500);
    }
    std::vector<long long> silentAfter;
    for (const long long offset : offsets) {
        SCOPED_TRACE("closed " + std::to_string(offset) + " ms into the chime, seed " +
                     std::to_string(seed));
        MonitorRecording recording;
        AlertTicks alert;
        const Clock::time_point shown = Clock::now();
        alert.Show();
        ASSERT_TRUE(HearsTheTone(recording));
        const auto start = ToneHeardSince(recording, shown);
        ASSERT_TRUE(start);
        std::this_thread::sleep_until(*start + std::chrono::milliseconds(offset));
        const Clock::time_point closed = Clock::now();
        alert.Hide();
        std::this_thread::sleep_for(700ms);
        alert.End();

        const std::vector<std::int16_t> samples = recording.Samples();
        std::size_t last = 0;
        std::size_t quiet = 0;
        bool resumed = false; // sound after a silence that began after the close
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const bool loud = std::abs(int{samples[i]}) > 8;
            if (!loud) {
                ++quiet;
                continue;
            }
            if (recording.MixedAt(i) > closed && quiet >= Rate / 100 &&
                recording.MixedAt(i - quiet) > closed) {
                resumed = true;
            }
            quiet = 0;
            last = i;
        }
        const long long after = MillisecondsBetween(closed, recording.MixedAt(last));
        silentAfter.push_back(after);
        EXPECT_LE(after, 200);
        EXPECT_FALSE(resumed) << "sound came again after the close";
    }
    std::vector<long long> sorted = silentAfter;
    std::sort(sorted.begin(), sorted.end());
    std::printf("silent after the close (ms): %s; median %lld, worst %lld\n",
                Joined(silentAfter).c_str(), sorted[sorted.size() / 2], sorted.back());
}

// A socket that takes connections and never answers, as a hung server does.
class SilentServer {
public:
    SilentServer()
        : path_(fs::path(testing::TempDir()) / ("silent-" + std::to_string(getpid()))) {
        fs::remove(path_);
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(socket_, 16), 0);
        thread_ = std::thread([this] { Accept(); });
    }
    ~SilentServer() {
        shutdown(socket_, SHUT_RDWR);
        thread_.join();
        close(socket_);
        for (const int connection : connections_) {
            close(connection);
        }
        fs::remove(path_);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    std::string Address() const { return "unix:" + path_.string(); }
    int Connections() const { return count_; }

private:
    void Accept() {
        for (;;) {
            const int connection = accept(socket_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            connections_.push_back(connection);
            ++count_;
        }
    }

    fs::path path_;
    int socket_ = -1;
    std::vector<int> connections_; // the accepting thread's, until it has ended
    std::atomic<int> count_{0};
    std::thread thread_;
};

// CTest runs these without a sound server: the program's server is the silent socket.
class HungServer : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("SOUND_SERVER_PIDFILE") != nullptr) {
            GTEST_SKIP() << "runs against its own silent socket, without a real server";
        }
        setenv("PULSE_SERVER", server.Address().c_str(), 1);
        unsetenv("SDL_AUDIODRIVER");
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    SilentServer server;
};

// At start-up, in the middle of an alert, and at the end, nothing waits for the silent server;
// the alert rings the bell, says why, and the server is asked again only every few seconds.
TEST_F(HungServer, NothingWaitsForItTheAlertRingsTheBellAndItIsAskedRarely) {
    const Clock::time_point start = Clock::now();
    AlertTicks alert; // opens the sound
    const auto opened = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::printf("Open() returned after %lld ms\n", static_cast<long long>(opened.count()));
    EXPECT_LT(opened, 1000ms) << "Open() waited for the server's time-out";
    EXPECT_TRUE(WaitFor([&] { return server.Connections() >= 1; }));

    const Clock::time_point shown = Clock::now();
    alert.Show();
    ASSERT_TRUE(WaitFor([&] { return alert.Bells() >= 1; })) << "a silent alert";
    const Clock::time_point bell = Clock::now();
    std::printf("the first bell %lld ms after the show\n", FirstBellAfter(alert, shown));
    EXPECT_LE(FirstBellAfter(alert, shown), BellBound);
    ASSERT_TRUE(WaitFor([&] { return alert.Bells() >= 3; }));
    EXPECT_NE(alert.LastBell().find("没有应答"), std::string::npos) << alert.LastBell();
    EXPECT_EQ(alert.LastBell().find("refused"), std::string::npos) << alert.LastBell();
    const double seconds = std::chrono::duration<double>(Clock::now() - bell).count();
    // One connection per time-out and pause (1.5 s + 3 s), and the ones already made.
    const int connections = server.Connections();
    std::printf("%d connections, %d bells in %.1f s after the first bell\n", connections,
                alert.Bells(), seconds);
    EXPECT_LE(connections, 3 + static_cast<int>(seconds / 4.5) + 1);

    alert.Hide();
    std::this_thread::sleep_for(5s); // longer than a retry's pause: none comes while hidden
    const int hidden = server.Connections();
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(server.Connections(), hidden);
    alert.End();
    std::printf("the longest call on the player took %lld ms\n",
                static_cast<long long>(alert.LongestCall().count()));
}

} // namespace
