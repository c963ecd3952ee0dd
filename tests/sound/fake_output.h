// SPDX-License-Identifier: MIT
#pragma once

// A sound server in the test's hands: the outputs it opens take frames only when the test pulls
// them, so fades, rewinds and loops are checked without playing in real time, and it can refuse,
// hang, or go away whenever the test says.

#include "sound/audio_output.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sound_test {

class FakeServer : public std::enable_shared_from_this<FakeServer> {
public:
    enum class Answer {
        Plays,    // opens an output
        Refuses,  // no server: throws at once
        NoAnswer, // takes the connection, then waits for Release(), then gives up
    };

    // An opener for Mpg123Player::Settings; it keeps the server alive.
    sound::OutputOpener Opener() {
        return [self = shared_from_this()](sound::PcmSource &source, sound::OutputEvents &events) {
            return self->Open(source, events);
        };
    }

    void SetAnswer(Answer answer) {
        const std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    // Lets openings that wait for an answer give up.
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    int Openings() const {
        const std::lock_guard lock(mutex_);
        return openings_;
    }
    int Waiting() const {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }
    // Whether an output is open and started, and not faded out.
    bool Playing() const {
        const std::lock_guard lock(mutex_);
        return output_ != nullptr && output_->started && !output_->faded;
    }
    // Whether the player holds an output of this server at all.
    bool HoldsOutput() const {
        const std::lock_guard lock(mutex_);
        return output_ != nullptr;
    }
    bool FadedOut() const {
        const std::lock_guard lock(mutex_);
        return output_ != nullptr && output_->faded;
    }

    // The playing output takes up to `frames` frames, as its server would ask for them; returns
    // the frames taken (the first channel of each).
    std::vector<std::int16_t> Pull(std::size_t frames) {
        const std::lock_guard lock(mutex_);
        std::vector<std::int16_t> taken;
        if (output_ == nullptr || !output_->started || output_->faded) {
            return taken;
        }
        const std::lock_guard outputLock(output_->lock);
        sound::PcmSource &source = output_->source;
        std::vector<std::int16_t> buffer(frames * static_cast<std::size_t>(source.Channels()));
        const std::size_t count = source.Take(buffer.data(), frames).count;
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(buffer[i * static_cast<std::size_t>(source.Channels())]);
        }
        heard_.insert(heard_.end(), taken.begin(), taken.end());
        return taken;
    }

    // Everything heard so far, fades included (first channel).
    std::vector<std::int16_t> Heard() const {
        const std::lock_guard lock(mutex_);
        return heard_;
    }

    // The server goes away while the output plays.
    void Fail() {
        sound::OutputEvents *events = nullptr;
        {
            const std::lock_guard lock(mutex_);
            events = output_ != nullptr ? &output_->events : nullptr;
        }
        if (events != nullptr) {
            events->Failed();
        }
    }

private:
    class Output final : public sound::AudioOutput {
    public:
        Output(FakeServer &server, sound::PcmSource &source, sound::OutputEvents &events)
            : server(server)
            , source(source)
            , events(events) {}
        ~Output() override {
            const std::lock_guard guard(server.mutex_);
            if (server.output_ == this) {
                server.output_ = nullptr;
            }
        }
        void Start() override {
            const std::lock_guard guard(server.mutex_);
            started = true;
        }
        void Lock() override { lock.lock(); }
        void Unlock() override { lock.unlock(); }
        void PositionChanged() override {}
        // As a server does: the fade is what is heard last.
        void FadeOut() override {
            const std::lock_guard guard(server.mutex_);
            const std::lock_guard outputLock(lock);
            faded = true;
            const std::size_t from = source.PlayFrame();
            std::vector<std::int16_t> fade(source.Rate() / 50 *
                                           static_cast<std::size_t>(source.Channels()));
            const std::size_t count = source.FadeFrom(from, fade.data(), source.Rate() / 50);
            source.StopAt(from + count);
            for (std::size_t i = 0; i < count; ++i) {
                server.heard_.push_back(fade[i * static_cast<std::size_t>(source.Channels())]);
            }
        }
        std::chrono::milliseconds Draining() const override { return {}; }

        FakeServer &server;
        sound::PcmSource &source;
        sound::OutputEvents &events;
        std::mutex lock;
        bool started = false; // under the server's mutex
        bool faded = false;
    };

    std::unique_ptr<sound::AudioOutput> Open(sound::PcmSource &source,
                                             sound::OutputEvents &events) {
        std::unique_lock lock(mutex_);
        ++openings_;
        switch (answer_) {
        case Answer::Refuses:
            throw sound::EMCIDeviceError("refused");
        case Answer::NoAnswer:
            ++waiting_;
            lock.unlock();
            events.ServerFound();
            lock.lock();
            // Far beyond any test's need: a fault ends the test instead of hanging it.
            changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
            --waiting_;
            throw sound::ENoAnswer("no answer");
        case Answer::Plays:
            break;
        }
        auto output = std::make_unique<Output>(*this, source, events);
        output_ = output.get();
        return output;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Answer answer_ = Answer::Plays;
    bool released_ = false;
    int openings_ = 0;
    int waiting_ = 0;
    Output *output_ = nullptr;
    std::vector<std::int16_t> heard_;
};

} // namespace sound_test
