// SPDX-License-Identifier: MIT
// The player's calls: each file is decoded here, on the caller's thread or ahead of it, and the
// core's thread does all that waits for an output.
#include "sound/mpg123_player.h"

#include "sound/decoded_sound.h"
#include "sound/mpg123_decoder.h"
#include "sound/player_core.h"

#include <utility>

namespace sound {
namespace {

// How long the player waits at its end for a fade-out to be heard.
constexpr auto ExitWait = std::chrono::milliseconds(500);

} // namespace

Mpg123Player::Mpg123Player(std::function<void()> deviceOpening)
    : Mpg123Player(Settings{{}, std::move(deviceOpening)}) {}

Mpg123Player::Mpg123Player(Settings settings)
    : keptDecoded_(settings.keptDecoded)
    , core_(std::make_shared<PlayerCore>(std::move(settings))) {
    PlayerCore::Launch(core_);
}

Mpg123Player::~Mpg123Player() {
    if (ahead_.valid()) {
        ahead_.wait();
    }
    core_->Finish(ExitWait);
}

void Mpg123Player::OpenAhead(const std::filesystem::path &fileName) {
    // Replacing a future of std::async waits for its thread: one runs at a time.
    aheadFile_ = fileName;
    ahead_ = std::async(std::launch::async, [fileName, core = core_, kept = keptDecoded_] {
        auto sound = std::make_shared<DecodedSound>(DecodeMp3(fileName, kept));
        std::future<std::string> check = core->Check(sound);
        return Opening{std::move(sound), std::move(check)};
    });
}

// What OpenAhead() did with fileName, or no sound; a failure there is thrown here.
Mpg123Player::Opening Mpg123Player::OpenedAhead(const std::filesystem::path &fileName) {
    if (!ahead_.valid()) {
        return {};
    }
    auto ahead = std::move(ahead_);
    if (aheadFile_ != fileName) {
        return {}; // its thread is waited for as `ahead` goes
    }
    return ahead.get();
}

void Mpg123Player::Open(const std::filesystem::path &fileName) {
    Opening opening = OpenedAhead(fileName);
    if (!opening.sound) {
        opening.sound = std::make_shared<DecodedSound>(DecodeMp3(fileName, keptDecoded_));
        opening.check = core_->Check(opening.sound);
    }
    // The old sound goes first: a single device must be free for the check.
    sound_.reset();
    core_->SetSound(nullptr);
    const std::string why = opening.check.get();
    core_->SetSound(opening.sound);
    sound_ = std::move(opening.sound);
    if (!why.empty()) {
        throw ENoOutput(why); // open all the same: an output that appears later plays it
    }
}

std::int32_t Mpg123Player::Length() const {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    return sound_->length;
}

std::int32_t Mpg123Player::Position() const {
    return sound_ ? core_->Position() : 0;
}

void Mpg123Player::Play() {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    core_->Play();
}

bool Mpg123Player::Heard() const {
    return sound_ && core_->Heard();
}

void Mpg123Player::Stop() {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    core_->Stop();
}

} // namespace sound
