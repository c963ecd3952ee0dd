// SPDX-License-Identifier: MIT
#pragma once

#include "sound/audio_output.h"
#include "sound/decoded_sound.h"
#include "sound/mpg123_player.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sound {

// What the player's thread does with outputs, and the state it shares with the player. The
// player's calls (player_core.cpp) only change that state and wake the thread, which does the
// work (device_thread.cpp): the mutex is never held while an output or a server is waited for.
class PlayerCore {
public:
    using Clock = DecodedSound::Clock;

    explicit PlayerCore(Mpg123Player::Settings settings);

    // Starts the thread; it keeps the core alive for as long as it runs.
    static void Launch(const std::shared_ptr<PlayerCore> &core);
    // Stops the sound and lets the thread end once a fade-out has been heard. Waits for that at
    // most `wait`; a thread still busy then (with a server that does not answer) is left to end
    // on its own.
    void Finish(std::chrono::milliseconds wait);

    // Has the thread check that an output can play sound; the empty text when one can, else why
    // not.
    std::future<std::string> Check(std::shared_ptr<DecodedSound> sound);
    void SetSound(std::shared_ptr<DecodedSound> sound);
    std::int32_t Position() const;
    bool Heard() const;
    void Play();
    void Stop();

private:
    enum class Mode {
        Stopped,  // at held_
        Starting, // at held_, an output is being opened
        Heard,    // an output plays it
        Silent,   // no output can: it plays in time without being heard
    };

    struct Attempt final : OutputEvents {
        Attempt(PlayerCore &core, std::uint64_t id)
            : core(core)
            , id(id) {}
        void ServerFound() override {}
        void Failed() override { core.OutputFailed(id); }
        PlayerCore &core;
        const std::uint64_t id;
    };

    struct Playing {
        std::shared_ptr<DecodedSound> sound;
        std::unique_ptr<Attempt> events; // outlives the output
        std::unique_ptr<AudioOutput> output;
    };

    struct Draining {
        Playing playing;
        Clock::time_point until;
    };

    struct Checking {
        std::shared_ptr<DecodedSound> sound;
        std::promise<std::string> verdict;
    };

    // Under the lock, for all of these:
    std::size_t SilentFrame(Clock::time_point now) const;
    void PlaySilently(std::size_t from, Clock::time_point now);
    void StopLocked(Clock::time_point now);
    void OutputFailed(std::uint64_t id);
    void Note(const std::string &why, bool noAnswer);
    // The thread's steps; each may unlock while it waits for an output.
    void GiveUp(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds retryAfter,
                const char *why);
    bool Stalled(Clock::time_point now);
    void FadeOut(std::unique_lock<std::mutex> &lock);
    void CloseDrained(std::unique_lock<std::mutex> &lock, Clock::time_point now);
    void RunCheck(std::unique_lock<std::mutex> &lock);
    void OpenToPlay(std::unique_lock<std::mutex> &lock);
    void Nudge(std::unique_lock<std::mutex> &lock);
    bool Step(std::unique_lock<std::mutex> &lock);
    std::optional<Clock::time_point> NextDue(Clock::time_point now) const;
    void Run();

    Mpg123Player::Settings settings_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::shared_ptr<DecodedSound> sound_;
    Mode mode_ = Mode::Stopped;
    std::size_t held_ = 0;
    std::size_t silentFrom_ = 0;
    Clock::time_point silentSince_;
    bool playable_ = true; // until an output could not be opened, or failed
    std::string why_;
    Clock::time_point retryAt_;
    bool rewound_ = false; // the output may have to be told
    std::uint64_t attempts_ = 0;
    bool failed_ = false; // the output of the last attempt
    std::deque<Checking> checks_;
    bool quit_ = false;
    bool finished_ = false;
    // The thread's own:
    std::optional<Playing> playing_;
    std::vector<Draining> draining_;
    std::size_t lastFrame_ = 0;
    Clock::time_point lastMove_;
    bool taking_ = false;          // the output has asked for frames since it started
    Clock::time_point heardSince_; // when the output that plays started
};

} // namespace sound
