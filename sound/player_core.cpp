// SPDX-License-Identifier: MIT
// The player's side of the core: its calls change the shared state and wake the thread.
#include "sound/player_core.h"

#include "sound/system_output.h"

#include <algorithm>
#include <utility>

namespace sound {

PlayerCore::PlayerCore(Mpg123Player::Settings settings)
    : settings_(std::move(settings)) {
    if (!settings_.openOutput) {
        settings_.openOutput = &OpenSystemOutput;
    }
}

std::future<std::string> PlayerCore::Check(std::shared_ptr<DecodedSound> sound) {
    std::promise<std::string> verdict;
    std::future<std::string> outcome = verdict.get_future();
    const std::lock_guard lock(mutex_);
    checks_.push_back({std::move(sound), std::move(verdict)});
    wake_.notify_all();
    return outcome;
}

void PlayerCore::SetSound(std::shared_ptr<DecodedSound> sound) {
    const std::lock_guard lock(mutex_);
    StopLocked(Clock::now());
    sound_ = std::move(sound);
    held_ = 0;
    wake_.notify_all();
}

std::int32_t PlayerCore::Position() const {
    const std::lock_guard lock(mutex_);
    switch (mode_) {
    case Mode::Stopped:
    case Mode::Starting:
        return sound_->MillisecondsAt(held_);
    case Mode::Heard:
        return sound_->MillisecondsAt(sound_->position.load());
    case Mode::Silent:
        return sound_->MillisecondsAt(SilentFrame(Clock::now()));
    }
    return 0;
}

// A server that hangs says nothing: its output just stops taking frames. Until the output asks
// for more than it took at its start, a sink with a long latency of its own may keep it waiting
// for up to stallLimit; from then on it asks every few hundred milliseconds. At the end of the
// sound the output still plays what it holds.
bool PlayerCore::Heard() const {
    const std::lock_guard lock(mutex_);
    if (mode_ != Mode::Heard || !playing_) {
        return false;
    }
    const DecodedSound &sound = *playing_->sound;
    if (sound.position.load() >= sound.frames) {
        return true;
    }
    const bool settled = sound.takes.load() > 1;
    const Clock::time_point since =
        settled ? Clock::time_point(Clock::duration(sound.lastTake.load())) : heardSince_;
    return Clock::now() - since <= (settled ? settings_.quietLimit : settings_.stallLimit);
}

void PlayerCore::Play() {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    bool starts = false; // from a stop, or from the start after the end
    switch (mode_) {
    case Mode::Stopped:
        held_ = held_ >= sound_->frames ? 0 : held_;
        mode_ = Mode::Starting;
        starts = true;
        break;
    case Mode::Starting:
        break;
    case Mode::Heard:
        if (sound_->RewindAtEnd()) {
            rewound_ = starts = true;
        }
        break;
    case Mode::Silent:
        if (SilentFrame(now) >= sound_->frames) {
            PlaySilently(0, now);
            starts = true;
        }
        break;
    }
    if (!starts) {
        return;
    }
    wake_.notify_all();
    if (!playable_) {
        if (mode_ == Mode::Starting) {
            PlaySilently(held_, now);
        }
        throw EMCIDeviceError("提示音现在无法播放：" + why_);
    }
}

void PlayerCore::Stop() {
    const std::lock_guard lock(mutex_);
    StopLocked(Clock::now());
}

std::size_t PlayerCore::SilentFrame(Clock::time_point now) const {
    const auto played =
        std::chrono::duration_cast<std::chrono::microseconds>(now - silentSince_).count();
    const auto frames = static_cast<std::size_t>(played * sound_->rate / 1000000);
    return std::min(sound_->frames, silentFrom_ + frames);
}

void PlayerCore::PlaySilently(std::size_t from, Clock::time_point now) {
    mode_ = Mode::Silent;
    silentFrom_ = from;
    silentSince_ = now;
}

void PlayerCore::StopLocked(Clock::time_point now) {
    switch (mode_) {
    case Mode::Stopped:
        return;
    case Mode::Starting:
        break;
    case Mode::Heard:
        // Where it was taken; the fade-out moves that to where it was heard to stop.
        held_ = sound_->position.load();
        break;
    case Mode::Silent:
        held_ = SilentFrame(now);
        break;
    }
    mode_ = Mode::Stopped;
    wake_.notify_all();
}

} // namespace sound
