// SPDX-License-Identifier: MIT
#pragma once

#include "sound/media_player.h"

#include <cstdint>

namespace win32 {

class MciCommands;

// The reminder sound on MCI's MPEG device. Positions follow the sound::MediaPlayer contract
// whatever the device reports: Wine's device rewinds to 0 on a stop, reads 0 or the length
// after playing to the end, and plays nothing from the end. So the player keeps the position of
// a stop itself and plays on from it, and learns of the end from MCI's notice of a finished
// play, or from the device's mode, rather than from the position: the notice of a replay's end
// did not always come under Wine.
class MciPlayer final : public sound::MediaPlayer {
public:
    explicit MciPlayer(MciCommands &mci);
    ~MciPlayer() override;
    MciPlayer(const MciPlayer &) = delete;
    MciPlayer &operator=(const MciPlayer &) = delete;

    void Open(const std::filesystem::path &fileName) override;
    std::int32_t Length() const override;
    std::int32_t Position() const override;
    void Play() override;
    void Stop() override;

    // MM_MCINOTIFY with its flags: a play that ran to its end.
    void PlayNotified(unsigned flags);

private:
    enum class State { Stopped, Playing, Ended };

    void requireOpen() const;
    std::int32_t devicePosition() const;
    bool devicePlays() const;

    MciCommands &mci_;
    bool open_ = false;
    mutable State state_ = State::Stopped; // a look at the device can find the end
    std::int32_t length_ = 0;
    std::int32_t stoppedAt_ = 0;
};

} // namespace win32
