// SPDX-License-Identifier: MIT
#include "window_logic/alert_window.h"

#include "sound/media_player.h"
#include "window_logic/alert_promise.h"
#include "window_logic/handler_guard.h"

namespace window_logic {

AlertWindow::AlertWindow(AlertWindowView &window, sound::MediaPlayer &MediaPlayer1,
                         Dialogs &dialogs)
    : window_(window)
    , MediaPlayer1(MediaPlayer1)
    , dialogs_(dialogs) {}

void AlertWindow::FormCreate(const std::filesystem::path &soundFile) noexcept {
    RunHandler(dialogs_, [this, &soundFile] {
        MediaPlayer1.Open(soundFile);
        soundOpen_ = true;
        loopThreshold_ = MediaPlayer1.Length() - ReplayLead;
    });
}

void AlertWindow::FormShow() noexcept {
    RunHandler(dialogs_, [this] {
        if (soundOpen_)
            playOrRingBell();
        else
            window_.RingBell();
    });
}

// Without a sound the tick leaves the player alone: its commands would only fail, every 200 ms.
bool AlertWindow::Timer1Timer() noexcept {
    bool needed = true;
    RunHandler(dialogs_, [this, &needed] {
        if (!window_.IsShown()) {
            needed = !stopSound();
            return;
        }
        if (TickKeepsAlertInFront(dialogs_.QuestionOpen()))
            window_.KeepInFront();
        if (soundOpen_ && MediaPlayer1.Position() > loopThreshold_)
            playOrRingBell();
    });
    return needed;
}

// A refused play is not reported, which would stop the alert behind a box; the bell stands in
// for the sound, and the next tick past the threshold tries the sound again.
void AlertWindow::playOrRingBell() {
    try {
        MediaPlayer1.Play();
    } catch (const sound::EMCIDeviceError &) {
        window_.RingBell();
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

} // namespace window_logic
