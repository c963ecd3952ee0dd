// SPDX-License-Identifier: MIT
// The player on a real sound server: CTest runs this against a private PulseAudio with a null
// sink "t" (with_sound_server.sh), and the test records what the sink plays from its monitor.

#include "monitor_recording.h"
#include "sound/mpg123_player.h"
#include "sound/pulse_output.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The alert window's 200-ms tick, on a thread of its own as the window's thread: shown, Play()
// at the show and past the loop point; hidden, Stop(). A Play() that throws rings the bell.
class AlertTicks {
public:
    explicit AlertTicks(Mpg123Player::Settings settings = {})
        : thread_([this, settings] { Run(settings); }) {
        EXPECT_TRUE(WaitFor([this] { return ticks_ > 0; }));
    }
    ~AlertTicks() { End(); }
    AlertTicks(const AlertTicks &) = delete;
    AlertTicks &operator=(const AlertTicks &) = delete;

    void Show() { shown_ = true; }
    void Hide() { shown_ = false; }
    int Bells() const { return bells_; }
    int Ticks() const { return ticks_; }
    std::string LastBell() const {
        const std::lock_guard lock(mutex_);
        return lastBell_;
    }
    // The longest that one call on the player took, its end included.
    std::chrono::milliseconds LongestCall() const { return std::chrono::milliseconds(longest_); }
    // Ends the player, and its thread.
    void End() {
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    template <typename Call> void Timed(Call call) {
        const Clock::time_point start = Clock::now();
        call();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        longest_ = std::max<long long>(longest_, took.count());
    }

    void Run(const Mpg123Player::Settings &settings) {
        std::optional<Mpg123Player> player;
        Timed([&] {
            player.emplace(settings);
            player->Open(kFixtures / "tone-1500ms.mp3");
        });
        const std::int32_t loopThreshold = player->Length() - 50;
        bool wasShown = false;
        while (!quit_) {
            const bool shown = shown_;
            try {
                Timed([&] {
                    if (shown && !wasShown) {
                        player->Play();
                    } else if (shown && player->Position() > loopThreshold) {
                        player->Play();
                    } else if (!shown) {
                        player->Stop();
                    }
                });
            } catch (const sound::EMCIDeviceError &error) {
                ++bells_;
                const std::lock_guard lock(mutex_);
                lastBell_ = error.what();
            }
            wasShown = shown;
            ++ticks_;
            std::this_thread::sleep_for(200ms);
        }
        Timed([&] { player.reset(); });
    }

    std::atomic<bool> shown_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> ticks_{0};
    std::atomic<int> bells_{0};
    std::atomic<long long> longest_{0};
    mutable std::mutex mutex_;
    std::string lastBell_;
    std::thread thread_; // last: starts once the rest exists
};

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

// Killed between two alerts and not started again: the next alert rings the bell at its show
// and at each repetition; a server started later is used by the alert after that.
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
    alert.Show();
    EXPECT_TRUE(WaitFor([&] { return alert.Bells() >= 1; })) << "a silent alert";
    EXPECT_TRUE(WaitFor([&] { return alert.Bells() >= 2; })) << "no bell at the repetition";
    std::printf("the bell: %s\n", alert.LastBell().c_str());
    alert.Hide();

    ServerProcess::Hold(false);
    ASSERT_TRUE(WaitFor(&ServerProcess::Ready));
    MonitorRecording recording;
    alert.Show();
    EXPECT_TRUE(HearsTheTone(recording)) << "the server that came back is not used";
}

// Killed during an alert and started again at once: the bell rings, and the chime comes back
// while the alert is still shown.
TEST_F(SoundServerFailure, AServerRestartedDuringAnAlertBringsTheChimeBack) {
    AlertTicks alert;
    {
        MonitorRecording recording;
        alert.Show();
        ASSERT_TRUE(HearsTheTone(recording));
        ServerProcess::Kill();
    }
    ASSERT_TRUE(WaitFor(&ServerProcess::Ready));
    const Clock::time_point ready = Clock::now();
    MonitorRecording recording;
    ASSERT_TRUE(HearsTheTone(recording)) << "the chime did not come back";
    std::printf(
        "the chime was back %lld ms after the restarted server had its sink\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ready).count()));
    EXPECT_GE(alert.Bells(), 1) << "no bell while the server was gone";
}

// A server that hangs (stopped) while the alert is shown holds nothing up: the ticks go on, the
// bell rings once the chime has stalled, and closing the alert and ending the player do not wait.
TEST_F(SoundServerFailure, AServerThatHangsHoldsNothingUp) {
    MonitorRecording recording;
    AlertTicks alert;
    alert.Show();
    ASSERT_TRUE(HearsTheTone(recording));
    const pid_t pid = ServerProcess::Pid();
    kill(pid, SIGSTOP);
    EXPECT_TRUE(WaitFor([&] { return alert.Bells() >= 1; })) << "a silent alert";
    alert.Hide();
    const int ticks = alert.Ticks();
    EXPECT_TRUE(WaitFor([&] { return alert.Ticks() >= ticks + 5; })) << "the ticks stopped";
    alert.End(); // while the server is still stopped
    kill(pid, SIGCONT);
    std::printf("the longest call on the player took %lld ms; the bell: %s\n",
                static_cast<long long>(alert.LongestCall().count()), alert.LastBell().c_str());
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

    alert.Show();
    ASSERT_TRUE(WaitFor([&] { return alert.Bells() >= 1; })) << "a silent alert";
    const Clock::time_point bell = Clock::now();
    EXPECT_NE(alert.LastBell().find("没有应答"), std::string::npos) << alert.LastBell();
    EXPECT_EQ(alert.LastBell().find("refused"), std::string::npos) << alert.LastBell();
    ASSERT_TRUE(WaitFor([&] { return alert.Bells() >= 3; }));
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
