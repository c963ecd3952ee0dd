// SPDX-License-Identifier: MIT
// The core's thread: it opens, checks, fades out and closes the outputs, and gives up on one
// that failed or stalled, so that no call of the player waits for a device or a sound server.
#include "sound/player_core.h"

#include "sound/system_output.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace sound {

void PlayerCore::Launch(const std::shared_ptr<PlayerCore> &core) {
    core->thread_ = std::thread([core] { core->Run(); });
}

void PlayerCore::Finish(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    StopLocked(Clock::now());
    quit_ = true;
    wake_.notify_all();
    const bool finished = ended_.wait_for(lock, wait, [this] { return finished_; });
    lock.unlock();
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void PlayerCore::OutputFailed(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    if (id == attempts_) {
        failed_ = true;
        wake_.notify_all();
    }
}

// The output that plays gave up: the play ends at once, so that the alert's next check calls
// Play(), which rings the bell and has the output tried again.
void PlayerCore::GiveUp(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds retryAfter,
                        const char *why) {
    Playing gone = std::move(*playing_);
    playing_.reset();
    lock.unlock();
    gone.output.reset(); // before its events
    lock.lock();
    const Clock::time_point now = Clock::now();
    playable_ = false;
    why_ = why;
    retryAt_ = now + retryAfter;
    if (mode_ == Mode::Heard) {
        PlaySilently(sound_->frames, now);
    }
}

// A server that hangs says nothing: its output just stops taking frames. The first time it asks
// for more than it was given at the start is waited for longer: a sink with a long latency of its
// own (a null sink's is two seconds) may wait a second or more before it asks.
bool PlayerCore::Stalled(Clock::time_point now) {
    const std::size_t at = playing_->sound->position.load();
    if (at != lastFrame_ || at >= playing_->sound->frames || mode_ != Mode::Heard) {
        taking_ = taking_ || at != lastFrame_;
        lastFrame_ = at;
        lastMove_ = now;
        return false;
    }
    return now - lastMove_ > (taking_ ? settings_.stallLimit : 2 * settings_.stallLimit);
}

void PlayerCore::FadeOut(std::unique_lock<std::mutex> &lock) {
    Playing fading = std::move(*playing_);
    playing_.reset();
    lock.unlock();
    fading.output->FadeOut();
    const Clock::time_point until = Clock::now() + fading.output->Draining();
    lock.lock();
    if (fading.sound == sound_ && mode_ == Mode::Stopped) {
        held_ = sound_->position.load(); // where the fade ends
    }
    draining_.push_back({std::move(fading), until});
}

void PlayerCore::CloseDrained(std::unique_lock<std::mutex> &lock, Clock::time_point now) {
    std::vector<Draining> done;
    for (auto it = draining_.begin(); it != draining_.end();) {
        if (it->until <= now) {
            done.push_back(std::move(*it));
            it = draining_.erase(it);
        } else {
            ++it;
        }
    }
    lock.unlock();
    done.clear();
    lock.lock();
}

void PlayerCore::RunCheck(std::unique_lock<std::mutex> &lock) {
    Checking check = std::move(checks_.front());
    checks_.pop_front();
    lock.unlock();
    struct Events final : OutputEvents {
        explicit Events(std::promise<std::string> &verdict)
            : verdict(verdict) {}
        // A server that took the connection decides; Open() does not wait for its answer.
        void ServerFound() override { Give(""); }
        void Failed() override {}
        void Give(const std::string &text) {
            if (!given.exchange(true)) {
                verdict.set_value(text);
            }
        }
        std::promise<std::string> &verdict;
        std::atomic<bool> given{false};
    } events(check.verdict);
    std::string why;
    bool noAnswer = false;
    try {
        // Told before the output closes: closing an SDL device waits for its thread.
        const std::unique_ptr<AudioOutput> output = settings_.openOutput(*check.sound, events);
        events.Give("");
    } catch (const ENoAnswer &error) {
        why = error.what();
        noAnswer = true;
    } catch (const EMCIDeviceError &error) {
        why = error.what();
    }
    events.Give(why);
    lock.lock();
    Note(why, noAnswer);
}

void PlayerCore::Note(const std::string &why, bool noAnswer) {
    playable_ = why.empty();
    why_ = why;
    retryAt_ =
        Clock::now() + (noAnswer ? settings_.retryAfterNoAnswer : settings_.retryAfterRefusal);
}

void PlayerCore::OpenToPlay(std::unique_lock<std::mutex> &lock) {
    const std::shared_ptr<DecodedSound> sound = sound_;
    auto events = std::make_unique<Attempt>(*this, ++attempts_);
    failed_ = false;
    lock.unlock();
    if (settings_.deviceOpening) {
        settings_.deviceOpening();
    }
    std::unique_ptr<AudioOutput> output;
    std::string why;
    bool noAnswer = false;
    try {
        output = settings_.openOutput(*sound, *events);
    } catch (const ENoAnswer &error) {
        why = error.what();
        noAnswer = true;
    } catch (const EMCIDeviceError &error) {
        why = error.what();
    }
    lock.lock();
    const Clock::time_point now = Clock::now();
    Note(why, noAnswer);
    const bool wanted = sound == sound_ && (mode_ == Mode::Starting || mode_ == Mode::Silent);
    if (!output || !wanted || quit_) {
        if (mode_ == Mode::Starting && sound == sound_) {
            PlaySilently(sound->frames, now); // ends at once: see GiveUp()
        }
        lock.unlock();
        output.reset();
        lock.lock();
        return;
    }
    const std::size_t from = mode_ == Mode::Starting ? held_ : SilentFrame(now);
    sound->ResumeAt(from);
    mode_ = Mode::Heard;
    playing_ = Playing{sound, std::move(events), std::move(output)};
    AudioOutput &started = *playing_->output;
    lock.unlock();
    started.Start();
    lock.lock();
    lastFrame_ = sound->position.load();
    lastMove_ = heardSince_ = Clock::now();
    taking_ = false;
}

void PlayerCore::Nudge(std::unique_lock<std::mutex> &lock) {
    rewound_ = false;
    AudioOutput &output = *playing_->output;
    lock.unlock();
    output.Lock();
    output.PositionChanged();
    output.Unlock();
    lock.lock();
}

// Does one thing that is due; false when nothing is.
bool PlayerCore::Step(std::unique_lock<std::mutex> &lock) {
    const Clock::time_point now = Clock::now();
    if (std::any_of(draining_.begin(), draining_.end(),
                    [now](const Draining &d) { return d.until <= now; })) {
        CloseDrained(lock, now);
        return true;
    }
    if (playing_) {
        if (failed_) {
            GiveUp(lock, settings_.retryAfterRefusal, "声音服务器断开了连接");
            return true;
        }
        if (Stalled(now)) {
            GiveUp(lock, settings_.retryAfterNoAnswer, "声音服务器没有应答");
            return true;
        }
        if (mode_ == Mode::Starting && playing_->sound == sound_) {
            mode_ = Mode::Heard; // shown again before it was faded out: it plays on
        }
        if (mode_ != Mode::Heard || playing_->sound != sound_ || quit_) {
            FadeOut(lock);
            return true;
        }
        if (rewound_) {
            Nudge(lock);
            return true;
        }
        return false;
    }
    // Some drivers (SDL's dummy and disk ones among them) have a single device: a new output is
    // opened only once the old ones are closed.
    if (!draining_.empty() || quit_) {
        return false;
    }
    if (!checks_.empty()) {
        RunCheck(lock);
        return true;
    }
    if (mode_ == Mode::Starting || (mode_ == Mode::Silent && now >= retryAt_)) {
        OpenToPlay(lock);
        return true;
    }
    return false;
}

// When something falls due without being asked for.
std::optional<PlayerCore::Clock::time_point> PlayerCore::NextDue(Clock::time_point now) const {
    std::optional<Clock::time_point> due;
    const auto consider = [&due](Clock::time_point at) { due = due ? std::min(*due, at) : at; };
    for (const Draining &d : draining_) {
        consider(d.until);
    }
    if (playing_ && mode_ == Mode::Heard) {
        consider(now + settings_.stallLimit / 3); // a server that hangs says nothing
    }
    if (!playing_ && mode_ == Mode::Silent && !quit_) {
        consider(retryAt_);
    }
    return due;
}

void PlayerCore::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_ || playing_ || !draining_.empty()) {
        if (Step(lock)) {
            continue;
        }
        if (const auto due = NextDue(Clock::now())) {
            wake_.wait_until(lock, *due);
        } else {
            wake_.wait(lock);
        }
    }
    checks_.clear(); // nobody waits for them any more
    lock.unlock();
    ReleaseOutputThreadData();
    lock.lock();
    finished_ = true;
    ended_.notify_all();
}

} // namespace sound
