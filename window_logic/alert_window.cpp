// SPDX-License-Identifier: MIT
#include "window_logic/alert_window.h"

#include "sound/media_player.h"
#include "window_logic/alert_promise.h"
#include "window_logic/handler_guard.h"

#include <utility>

namespace window_logic {

AlertWindow::AlertWindow(AlertWindowView &window, sound::MediaPlayer &MediaPlayer1,
                         Dialogs &dialogs, Milliseconds now)
    : window_(window)
    , MediaPlayer1(MediaPlayer1)
    , dialogs_(dialogs)
    , now_(std::move(now)) {}

// A sound that no output plays now is open all the same: the report says the bell stands in,
// and an output that appears later is used.
void AlertWindow::FormCreate(const std::filesystem::path &soundFile) noexcept {
    RunHandler(dialogs_, [this, &soundFile] {
        try {
            MediaPlayer1.Open(soundFile);
        } catch (const sound::ENoOutput &) {
            soundOpen_ = true;
            learnLength();
            throw;
        }
        soundOpen_ = true;
        learnLength();
    });
}

void AlertWindow::FormShow() noexcept {
    RunHandler(dialogs_, [this] {
        if (soundOpen_)
            tryToPlay();
        bell_.Begin(now_(), lengthKnown_ ? MediaPlayer1.Length() : 0, soundOpen_);
        if (bell_.RingNow(now_(), heard()))
            window_.RingBell();
    });
}

// Without a sound the tick leaves the player alone: its commands would only fail, every 200 ms.
bool AlertWindow::Timer1Timer() noexcept {
    bool needed = true;
    RunHandler(dialogs_, [this, &needed] {
        if (!window_.IsShown()) {
            bell_.End();
            needed = !stopSound();
            return;
        }
        if (TickKeepsAlertInFront(dialogs_.QuestionOpen()))
            window_.KeepInFront();
        if (soundOpen_) {
            learnLength();
            if (!MediaPlayer1.Heard() || MediaPlayer1.Position() > loopThreshold_)
                tryToPlay();
        }
        if (bell_.RingNow(now_(), heard()))
            window_.RingBell();
    });
    return needed;
}

// A refused play is not reported, which would stop the alert behind a box: the bell's cadence
// stands in for a sound that is not heard, and the next tick tries the sound again.
void AlertWindow::tryToPlay() {
    try {
        MediaPlayer1.Play();
    } catch (const sound::EMCIDeviceError &) {
    }
}

// A refused stop is not reported; false keeps the tick, whose next round stops again.
bool AlertWindow::stopSound() {
    if (!soundOpen_)
        return true;
    try {
        MediaPlayer1.Stop();
        return true;
    } catch (const sound::EMCIDeviceError &) {
        return false;
    }
}

bool AlertWindow::heard() const {
    return soundOpen_ && MediaPlayer1.Heard();
}

// A player whose output never opened may learn the sound's length only once one does.
void AlertWindow::learnLength() {
    if (lengthKnown_)
        return;
    const std::int32_t length = MediaPlayer1.Length();
    if (length > 0) {
        lengthKnown_ = true;
        loopThreshold_ = length - ReplayLead;
    }
}

} // namespace window_logic
