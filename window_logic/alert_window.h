// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/bell_cadence.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace sound {
class MediaPlayer;
}

namespace window_logic {

class Dialogs;

// What the alert window's behaviour needs of the window on screen.
class AlertWindowView {
public:
    // Shown counts a minimised window too: it still waits for the user.
    virtual bool IsShown() const = 0;

    // Puts the window back in front of any window that covers it, without taking the keyboard
    // from the program being used.
    virtual void KeepInFront() = 0;

    // The system bell: what an alert sounds like when the reminder sound cannot play.
    virtual void RingBell() = 0;

protected:
    ~AlertWindowView() = default;
};

// The alert window's reminder sound and its 200-ms tick: the sound is opened once, plays from
// each showing, replays near its end for as long as the window is shown and stops once it is
// hidden. An alert is never silent: whenever the sound is not heard, the bell rings instead, on
// the BellCadence. Nothing here lets an exception out.
class AlertWindow {
public:
    using Milliseconds = std::function<std::uint64_t()>; // a steady clock

    // Milliseconds before the sound's end at which a tick replays it. With AutoRewind, a play
    // within them lets the sound go on, and the first one after the end starts it again.
    static constexpr std::int32_t ReplayLead = 50;

    AlertWindow(AlertWindowView &window, sound::MediaPlayer &MediaPlayer1, Dialogs &dialogs,
                Milliseconds now);

    // Opens the reminder sound. A failure is reported once, here. A bad file leaves the window
    // without a sound for the whole run; a sound that no output can play now stays open, and
    // each alert tries the output again.
    void FormCreate(const std::filesystem::path &soundFile) noexcept;

    // The window goes from hidden to shown: the sound plays, or the bell rings.
    void FormShow() noexcept;

    // Hidden: the sound stops. Shown: the window is kept in front (of all but the program's exit
    // question, which stays above it until answered) and the sound replays once its position
    // has passed LoopThreshold, or at once while it is not heard, so that the player can try its
    // output again; the bell rings on its cadence while the sound is not heard.
    // Returns whether the tick is still needed: while the window is shown, and while hidden until
    // the sound has been stopped. An idle program then has no tick waking it five times a second;
    // FormShow() wants it back.
    bool Timer1Timer() noexcept;

    // The sound's length less ReplayLead, set once the sound is open; 0 without a sound. Signed:
    // a sound shorter than ReplayLead replays on every tick.
    std::int32_t LoopThreshold() const { return loopThreshold_; }

    bool SoundOpen() const { return soundOpen_; }

private:
    void tryToPlay();
    bool stopSound(); // whether the sound is stopped
    bool heard() const;
    void learnLength();

    AlertWindowView &window_;
    sound::MediaPlayer &MediaPlayer1;
    Dialogs &dialogs_;
    Milliseconds now_;
    BellCadence bell_;
    bool soundOpen_ = false;
    bool lengthKnown_ = false;
    std::int32_t loopThreshold_ = 0;
};

} // namespace window_logic
