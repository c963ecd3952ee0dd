// SPDX-License-Identifier: MIT
// What the player's stream costs on the session's sound server, counted rather than timed: the
// buffer the server granted, how often it asked for data and how much at a time, and how often
// each thread woke up. Counts do not change with the load on the machine.
//
//   pulse_stream_probe SECONDS      (run through tests/sound/with_sound_server.sh)
//
// The stream plays an endless 440 Hz tone, so that no loop point or replay adds requests.

#include "sound/pulse_output.h"
#include "thread_wakeups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <numbers>
#include <thread>

namespace {

constexpr long Rate = 44100;

class CountedTone final : public sound::PcmSource {
public:
    long Rate() const override { return ::Rate; }
    int Channels() const override { return 1; }
    std::size_t Frames() const override { return std::numeric_limits<std::size_t>::max() / 2; }
    std::size_t PlayFrame() const override { return position_; }

    Taken Take(std::int16_t *out, std::size_t capacity) override {
        const std::size_t from = position_;
        Fill(from, out, capacity);
        position_ += capacity;
        ++takes;
        frames += capacity;
        return {from, capacity};
    }
    std::size_t FadeFrom(std::size_t from, std::int16_t *out, std::size_t capacity) const override {
        const std::size_t count = std::min<std::size_t>(capacity, ::Rate / 200);
        Fill(from, out, count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::int16_t>(out[i] * static_cast<long>(count - i) /
                                               static_cast<long>(count + 1));
        }
        return count;
    }
    void StopAt(std::size_t frame) override { position_ = frame; }
    void FadeInFromHere() override { ++underruns; }

    std::atomic<long long> takes{0};
    std::atomic<long long> frames{0};
    std::atomic<long long> underruns{0};

private:
    static void Fill(std::size_t from, std::int16_t *out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(from + i) / ::Rate;
            out[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t));
        }
    }

    std::atomic<std::size_t> position_{0};
};

struct NoEvents final : sound::OutputEvents {
    void ServerFound() override {}
    void Failed() override {} // also told when the stream closes
};

double Milliseconds(std::uint32_t bytes) {
    return bytes == std::numeric_limits<std::uint32_t>::max()
               ? -1
               : static_cast<double>(bytes) * 1000 / (Rate * 2);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    CountedTone tone;
    NoEvents events;
    try {
        sound::PulseOutput output(tone, events);
        const pa_buffer_attr granted = output.BufferAttributes().value();
        std::printf("granted: maxlength %.0f ms, tlength %.1f ms, prebuf %.1f ms, minreq %.1f ms\n",
                    Milliseconds(granted.maxlength), Milliseconds(granted.tlength),
                    Milliseconds(granted.prebuf), Milliseconds(granted.minreq));
        output.Start();
        std::this_thread::sleep_for(std::chrono::seconds(3)); // past the start
        const auto wakeUps = bench::ThreadWakeUps();
        const long long takes = tone.takes;
        const long long frames = tone.frames;
        const long long underruns = tone.underruns;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto after = bench::ThreadWakeUps();
        const long long writes = tone.takes - takes;
        const pa_buffer_attr later = output.BufferAttributes().value();
        std::printf("granted after %.0f s: tlength %.1f ms, minreq %.1f ms\n", seconds + 3,
                    Milliseconds(later.tlength), Milliseconds(later.minreq));
        std::printf("%.0f writes a minute, %.1f ms of sound each on average, %lld underruns\n",
                    writes * 60 / seconds,
                    writes ? static_cast<double>(tone.frames - frames) * 1000 / Rate / writes : 0.0,
                    tone.underruns - underruns);
        bench::PrintWakeUpsPerMinute(wakeUps, after, seconds);
        output.FadeOut();
    } catch (const std::exception &error) { // no device, or a stream that never got ready
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
