// SPDX-License-Identifier: MIT
#pragma once

#include "sound/media_player.h"

#include <cstdint>
#include <functional>

namespace win32 {

class MciCommands;

// The reminder sound on MCI's MPEG device. Positions follow the sound::MediaPlayer contract
// whatever the device reports: Wine's device rewinds to 0 on a stop, reads 0 or the length
// after playing to the end, and plays nothing from the end. So the player keeps the position of
// a stop itself and plays on from it, and learns of the end from MCI's notice of a finished
// play, or from the device's mode, rather than from the position: the notice of a replay's end
// did not always come under Wine.
//
// The device is open only while the sound is wanted: Open() checks and measures the file without
// it, Play() opens it, Stop() closes it. An idle open device is not free (under Wine it keeps
// an audio stream mixing silence, about 3 s of CPU a minute), and one opened anew at each alert
// plays on the output that is the default then. When the device cannot be opened, refuses to
// play or stalls, the sound plays silently: its position runs on with the clock, Heard() says
// false, and each Play() meanwhile tries the device again, at most every half second.
class MciPlayer final : public sound::MediaPlayer {
public:
    using Milliseconds = std::function<std::uint64_t()>; // a steady clock

    MciPlayer(MciCommands &mci, Milliseconds now);
    ~MciPlayer() override;
    MciPlayer(const MciPlayer &) = delete;
    MciPlayer &operator=(const MciPlayer &) = delete;

    void Open(const std::filesystem::path &fileName) override;
    std::int32_t Length() const override;
    std::int32_t Position() const override;
    void Play() override;
    void Stop() override;
    bool Heard() const override;

    // MM_MCINOTIFY with its flags: a play that ran to its end.
    void PlayNotified(unsigned flags);

private:
    enum class State { Stopped, Playing, PlayingSilently, Ended };

    void requireOpen() const;
    unsigned openDevice();
    void closeDevice();
    void startDevice(std::int32_t from);
    void playSilently(std::int32_t from);
    std::int32_t devicePosition() const;
    std::int32_t watchedPosition() const;
    bool devicePlays() const;

    MciCommands &mci_;
    Milliseconds now_;
    std::filesystem::path file_;
    bool open_ = false;                    // a sound is known: its file and length
    bool deviceOpen_ = false;              // and MCI holds a device for it
    mutable State state_ = State::Stopped; // a look at the device or the clock can find the end
    std::int32_t length_ = 0;              // from the file's frames
    // Where the sound stopped; while it plays, where the device was last seen to move on.
    mutable std::int32_t stoppedAt_ = 0;
    mutable std::uint64_t movedAt_ = 0;
    mutable bool stalled_ = false;
    std::uint64_t silentStart_ = 0; // when a silent play would have been at position 0
    std::uint64_t retryAt_ = 0;     // when a silent play tries the device again
};

} // namespace win32
