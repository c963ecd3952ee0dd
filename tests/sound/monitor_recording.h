// SPDX-License-Identifier: MIT
#pragma once

// What a private sound server's null sink "t" plays, recorded from its monitor on a thread of
// its own, with the time each piece came in; for the sound server checks and the benchmarks.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sound_test {

// Mono, at the test sounds' rate.
class MonitorRecording {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t Rate = 44100;

    // Records in pieces of `piece`; returns once the monitor delivers, so that a sound started
    // after it is heard from its start. Throws when the monitor cannot be recorded.
    explicit MonitorRecording(std::chrono::milliseconds piece, const char *client)
        : pieceFrames_(Rate * static_cast<std::size_t>(piece.count()) / 1000) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, Rate, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(pieceFrames_ * sizeof(std::int16_t));
        int error = 0;
        source_ = pa_simple_new(nullptr, client, PA_STREAM_RECORD, "t.monitor", "monitor", &spec,
                                nullptr, &attributes, &error);
        if (source_ == nullptr) {
            throw std::runtime_error(std::string("cannot record the sink's monitor: ") +
                                     pa_strerror(error));
        }
        thread_ = std::thread([this] { Record(); });
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (Samples().size() < Rate / 10) {
            if (Clock::now() > deadline) {
                Stop();
                throw std::runtime_error("the sink's monitor delivered nothing within 10 s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~MonitorRecording() { Stop(); }

    MonitorRecording(const MonitorRecording &) = delete;
    MonitorRecording &operator=(const MonitorRecording &) = delete;

    std::vector<std::int16_t> Samples() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }

    // When sample `index` was mixed, at the latest. The null sink mixes in real time, so sample
    // i was mixed i / Rate after the first; a piece comes in after its last sample was mixed, and
    // on a busy machine any piece can come in late. The piece that came in soonest dates them
    // all: times taken from it are never early, and late only by the monitor's quickest
    // delivery, not by the slowest.
    Clock::time_point MixedAt(std::size_t index) const {
        const std::lock_guard lock(mutex_);
        Clock::time_point first = Clock::time_point::max();
        for (std::size_t piece = 0; piece < arrivals_.size(); ++piece) {
            first = std::min(first, arrivals_[piece] - DurationOf((piece + 1) * pieceFrames_));
        }
        return first + DurationOf(index);
    }

    static Clock::duration DurationOf(std::size_t samples) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(samples) / Rate));
    }

private:
    void Record() {
        std::vector<std::int16_t> piece(pieceFrames_);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(source_, piece.data(), piece.size() * sizeof(std::int16_t), &error) <
                0) {
                return;
            }
            const std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), piece.begin(), piece.end());
            arrivals_.push_back(Clock::now());
        }
    }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (source_ != nullptr) {
            pa_simple_free(source_);
            source_ = nullptr;
        }
    }

    const std::size_t pieceFrames_;
    pa_simple *source_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::vector<Clock::time_point> arrivals_;
    std::thread thread_;
};

} // namespace sound_test
