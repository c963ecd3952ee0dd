// SPDX-License-Identifier: MIT
// Whether a steady tone reaches a sound server's sink whole: records the sink's monitor
// (the null sink "t" of with_sound_server.sh, in 100-ms pieces as bench/stop-clicks.sh records
// it; GLITCH_PIECE_MS=10 as the other sound server checks do) while one client plays, and counts
// the glitches in the recording, whoever caused them.
//
//   glitch_probe OUT.raw SECONDS SOUND.mp3           the player loops SOUND as the alert does
//   glitch_probe OUT.raw SECONDS -- COMMAND [ARG...]  another client: COMMAND, once, for as long
//                                                    as it plays (SECONDS is not used)
//   glitch_probe --tone FILE.wav SECONDS              writes that client's tone: 440 Hz, half
//                                                    scale, 44.1 kHz mono, as the test fixture
//
// Run through tests/sound/with_sound_server.sh; bench/glitch-reference.sh runs both kinds.
// A glitch is a step between neighbouring samples steeper than the tone's own by a tenth (one
// per 10 ms), or a silence of a millisecond or more inside the sound. For the player it also
// prints each time its output found the stream had run dry (at the first write after what it
// wrote last should have run out): a glitch that matches one was the player's writing late; one
// without came from the server, or from the recording.

#include "monitor_recording.h"
#include "pcm_analysis.h"
#include "sound/mpg123_player.h"
#include "sound/pulse_output.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t Rate = 44100;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// 100 ms, as bench/stop-clicks.sh records (PipeWire then keeps its longest cycle), unless
// GLITCH_PIECE_MS says otherwise: on PulseAudio the piece decides how much of a new stream's
// start the recording loses.
std::chrono::milliseconds Piece() {
    const char *ms = std::getenv("GLITCH_PIECE_MS");
    return std::chrono::milliseconds(ms ? std::atoi(ms) : 100);
}

// When the player's output found that its stream had run dry.
class Underflows {
public:
    void Note() {
        const std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
    }
    std::vector<Clock::time_point> Times() const {
        const std::lock_guard lock(mutex_);
        return times_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

// The player's sound as its output sees it, noting each time the output ramps it up after the
// stream ran dry.
class WatchedSource final : public sound::PcmSource {
public:
    WatchedSource(PcmSource &source, Underflows &underflows)
        : source_(source)
        , underflows_(underflows) {}
    long Rate() const override { return source_.Rate(); }
    int Channels() const override { return source_.Channels(); }
    std::size_t Frames() const override { return source_.Frames(); }
    std::size_t PlayFrame() const override { return source_.PlayFrame(); }
    Taken Take(std::int16_t *out, std::size_t capacity) override {
        return source_.Take(out, capacity);
    }
    std::size_t FadeFrom(std::size_t from, std::int16_t *out, std::size_t capacity) const override {
        return source_.FadeFrom(from, out, capacity);
    }
    void StopAt(std::size_t frame) override { source_.StopAt(frame); }
    void FadeInFromHere() override {
        underflows_.Note();
        source_.FadeInFromHere();
    }

private:
    PcmSource &source_;
    Underflows &underflows_;
};

// The player's own output on the server, with its source watched.
class WatchedOutput final : public sound::AudioOutput {
public:
    WatchedOutput(sound::PcmSource &source, sound::OutputEvents &events, Underflows &underflows)
        : source_(source, underflows)
        , output_(source_, events) {}
    void Start() override { output_.Start(); }
    void Lock() override { output_.Lock(); }
    void Unlock() override { output_.Unlock(); }
    void PositionChanged() override { output_.PositionChanged(); }
    void FadeOut() override { output_.FadeOut(); }
    std::chrono::milliseconds Draining() const override { return output_.Draining(); }

private:
    WatchedSource source_;
    sound::PulseOutput output_;
};

// Loops the sound as the alert window does (Play() once the position is within 50 ms of the
// end, checked every 200 ms) for `seconds`, then stops it. Returns when the stop began.
Clock::time_point PlayLooped(const char *sound, double seconds, Underflows &underflows) {
    sound::Mpg123Player::Settings settings;
    settings.openOutput = [&underflows](sound::PcmSource &source, sound::OutputEvents &events) {
        return std::make_unique<WatchedOutput>(source, events, underflows);
    };
    sound::Mpg123Player player(settings);
    player.Open(sound);
    const std::int32_t threshold = player.Length() - 50;
    const Clock::time_point start = Clock::now();
    player.Play();
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(200ms);
        if (player.Position() > threshold) {
            player.Play();
        }
    }
    const Clock::time_point stop = Clock::now();
    player.Stop();
    return stop; // the player's end waits for the fade
}

int RunCommand(char **argv) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteTone(const char *path, double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * Rate);
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        samples[i] = static_cast<std::int16_t>(
            std::lround(16384 * std::sin(2 * std::numbers::pi * 440 * i / Rate)));
    }
    const auto put32 = [](std::ofstream &out, std::uint32_t v) {
        out.write(reinterpret_cast<const char *>(&v), 4);
    };
    const auto put16 = [](std::ofstream &out, std::uint16_t v) {
        out.write(reinterpret_cast<const char *>(&v), 2);
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, Rate);
    put32(out, Rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 2);
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

// The tone's own steepness: the steepest step of the cleanest stretch as long as the sound
// (1.5 s, the test tone's length), so that whatever the sound does once per repetition counts
// as its own and a glitch cannot raise it.
int OwnStep(const std::vector<std::int16_t> &samples, std::size_t first, std::size_t last) {
    constexpr std::size_t stretch = Rate * 3 / 2;
    int own = pcm::PeakStep(samples, first, last + 1);
    for (std::size_t from = first; from + stretch <= last; from += Rate / 10) {
        own = std::min(own, pcm::PeakStep(samples, from, from + stretch));
    }
    return own;
}

// Steps and silences less than 100 ms apart are one glitch: a dropout is a step into silence,
// the silence, and a step out of it.
struct Glitch {
    std::size_t at;         // sample
    std::size_t end;        // its last anomaly
    int step = 0;           // the steepest
    std::size_t silent = 0; // samples
};

// Steps steeper than the tone's own by a tenth, the one into the first sound included, and
// silences of 1 ms or more, between the first and the last sound.
std::vector<Glitch> Glitches(const std::vector<std::int16_t> &samples, std::size_t first,
                             std::size_t last, int ownStep) {
    constexpr int floor = 8; // the server's mixing leaves a few units of noise
    constexpr std::size_t shortest = Rate / 1000;
    std::vector<Glitch> glitches;
    const auto note = [&glitches](std::size_t at) -> Glitch & {
        if (glitches.empty() || at > glitches.back().end + Rate / 10) {
            glitches.push_back({at, at});
        }
        glitches.back().end = at;
        return glitches.back();
    };
    std::size_t quiet = 0;
    for (std::size_t i = std::max<std::size_t>(first, 1); i <= last; ++i) {
        const int step = std::abs(int{samples[i]} - int{samples[i - 1]});
        if (step > ownStep * 11 / 10) {
            Glitch &glitch = note(i);
            glitch.step = std::max(glitch.step, step);
        }
        quiet = std::abs(int{samples[i]}) <= floor ? quiet + 1 : 0;
        if (quiet >= shortest) {
            note(i).silent += quiet == shortest ? shortest : 1;
        }
    }
    return glitches;
}

int Report(const std::vector<std::int16_t> &samples, Clock::time_point recorded,
           const std::vector<Clock::time_point> &underflows, Clock::time_point stopped) {
    const auto loud = [](std::int16_t s) { return std::abs(int{s}) > 8; };
    const auto firstIt = std::find_if(samples.begin(), samples.end(), loud);
    if (firstIt == samples.end()) {
        std::printf("nothing heard\n");
        return 1;
    }
    const auto first = static_cast<std::size_t>(firstIt - samples.begin());
    const std::size_t last =
        samples.size() - 1 -
        static_cast<std::size_t>(std::find_if(samples.rbegin(), samples.rend(), loud) -
                                 samples.rbegin());
    const auto at = [&](std::size_t sample) {
        return recorded + sound_test::MonitorRecording::DurationOf(sample);
    };
    // Each client ends its stream its own way (the player with a fade after its stop): only
    // what came before counts.
    const std::size_t tail = Rate / 50;
    const auto stop = static_cast<std::size_t>(std::max(0.0, Ms(stopped - recorded)) * Rate / 1000);
    const std::size_t end = stopped == Clock::time_point::max()
                                ? std::max(first, last - std::min(last, tail))
                                : std::min(last, stop);
    const int ownStep = OwnStep(samples, first, end);
    const std::vector<Glitch> glitches = Glitches(samples, first, end, ownStep);
    std::printf("sound %.0f ms, own step %d, %zu glitches", (end - first) * 1000.0 / Rate, ownStep,
                glitches.size());
    for (const Glitch &glitch : glitches) {
        std::printf("; at %.0f ms ", (glitch.at - first) * 1000.0 / Rate);
        if (glitch.silent > 0) {
            std::printf("dropout %.1f ms, ", glitch.silent * 1000.0 / Rate);
        }
        std::printf("step %d", glitch.step);
    }
    std::printf("\n");
    if (stopped == Clock::time_point::max()) {
        return 0;
    }
    std::size_t before = 0;
    std::printf("ran dry:");
    for (const Clock::time_point underflow : underflows) {
        if (underflow < stopped) {
            ++before;
            std::printf(" %.0f ms", Ms(underflow - at(first)));
        }
    }
    // A client starved of CPU finds the stream ran dry only when it writes again: up to a second
    // after the glitch (recording times are the latest a sample can have been mixed, so some
    // 100 ms early is allowed too).
    std::size_t matched = 0;
    for (const Glitch &glitch : glitches) {
        matched += std::any_of(underflows.begin(), underflows.end(), [&](Clock::time_point u) {
            return u > at(glitch.at) - 100ms && u < at(glitch.end) + 1s;
        });
    }
    std::printf(" (%zu); glitches with one: %zu of %zu\n", before, matched, glitches.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--tone") == 0) {
        WriteTone(argv[2], std::atof(argv[3]));
        return 0;
    }
    const bool command = argc >= 5 && std::strcmp(argv[3], "--") == 0;
    if (argc != 4 && !command) {
        std::fprintf(stderr,
                     "usage: %s OUT.raw SECONDS (SOUND.mp3 | -- COMMAND [ARG...])\n"
                     "       %s --tone FILE.wav SECONDS\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        Underflows underflows;
        Clock::time_point stopped = Clock::time_point::max();
        std::vector<std::int16_t> samples;
        Clock::time_point recorded;
        {
            sound_test::MonitorRecording recording(Piece(), "glitch_probe");
            if (command) {
                if (RunCommand(argv + 4) != 0) {
                    std::fprintf(stderr, "%s failed\n", argv[4]);
                }
            } else {
                stopped = PlayLooped(argv[3], std::atof(argv[2]), underflows);
            }
            std::this_thread::sleep_for(500ms); // the server's latency
            samples = recording.Samples();
            recorded = recording.MixedAt(0);
        }
        std::ofstream(argv[1], std::ios::binary)
            .write(reinterpret_cast<const char *>(samples.data()),
                   static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
        return Report(samples, recorded, underflows.Times(), stopped);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
