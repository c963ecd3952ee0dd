// SPDX-License-Identifier: MIT
#pragma once

#include "sound/audio_output.h"
#include "sound/media_player.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace sound {

class DecodedSound;
class PlayerCore;

// Plays an MP3 file through the default audio output. Open() decodes a short sound whole into
// memory with libmpg123, and an output plays it from there, so playing never touches the disk;
// of a long one it decodes only the beginning, and the rest as it plays. The output is a stream
// on the session's sound server (PulseAudio or PipeWire) when one takes the connection and
// SDL_AUDIODRIVER names no other driver, otherwise an SDL2 audio device.
// The output is chosen again at every opening, so a server started after the program is used.
// A stopped player holds no output, so it costs no audio thread.
//
// No call waits for an audio device or a sound server: outputs are opened, faded out and closed
// on a thread of the player's own, and every wait there has a time-out. Play() starts the sound
// once its output is open; an output that cannot be opened, or fails while playing, makes the
// sound play silently (see MediaPlayer), and while it is wanted the player's thread tries again,
// at most every half second after a refusal and every few seconds after a server that did not
// answer. Stop() fades the sound out over a few milliseconds instead of cutting the waveform,
// which would click; a resumed sound fades in.
//
// Error messages are in simplified Chinese, like the rest of the program's texts, say that
// alerts ring the bell instead, and name the file. Not thread-safe: use one player from one
// thread.
class Mpg123Player final : public MediaPlayer {
public:
    struct Settings {
        OutputOpener openOutput{}; // the system's output when empty
        // Runs on the player's thread just before it opens an output to play (not for the check
        // in Open()): tests use it to play a slow sound server.
        std::function<void()> deviceOpening{};
        // How soon an output is tried again after it could not be opened, or failed.
        std::chrono::milliseconds retryAfterRefusal{500};
        std::chrono::milliseconds retryAfterNoAnswer{3000};
        // An output that takes no frames for this long in the middle of the sound has stopped
        // (a server that hangs says nothing): it is given up like one that failed.
        std::chrono::milliseconds stallLimit{2000};
        // An output that has settled into asking for frames and then takes none for this long
        // is not heard, whether it comes back or is given up later.
        std::chrono::milliseconds quietLimit{500};
        // A sound up to this long is decoded whole at Open(); of a longer one only this much,
        // the rest as it plays.
        std::chrono::milliseconds keptDecoded{10000};
    };

    // deviceOpening as in Settings.
    explicit Mpg123Player(std::function<void()> deviceOpening = {});
    explicit Mpg123Player(Settings settings);
    // Waits for the fade-out of a sound still playing to be heard, at most half a second:
    // never for a server that does not answer.
    ~Mpg123Player() override;

    Mpg123Player(const Mpg123Player &) = delete;
    Mpg123Player &operator=(const Mpg123Player &) = delete;

    // Opening while a sound is open replaces it once the new file has been decoded: a file that
    // cannot be decoded leaves the old sound in place. Checks that an output can play the sound,
    // and throws ENoOutput with the reason when none can, the sound open all the same; it waits
    // for that only as long as the check needs no sound server's answer: once a server takes the
    // connection, the check goes on on the player's thread, and its outcome shows at the first
    // Play().
    void Open(const std::filesystem::path &fileName) override;
    // Starts decoding fileName, and the check of the output, on threads of their own, so that the
    // Open() of the same file that follows only waits for what is left of that work. Any error
    // shows at that Open(), as if it had done all the work itself.
    void OpenAhead(const std::filesystem::path &fileName);
    std::int32_t Length() const override;
    std::int32_t Position() const override;
    void Play() override;
    void Stop() override;
    bool Heard() const override;

private:
    // A decoded sound and the check that an output can play it: the empty text when one can.
    struct Opening {
        std::shared_ptr<DecodedSound> sound;
        std::future<std::string> check;
    };
    Opening OpenedAhead(const std::filesystem::path &fileName);

    std::chrono::milliseconds keptDecoded_;
    // Shared with its thread, which may outlive the player at exit.
    std::shared_ptr<PlayerCore> core_;
    std::shared_ptr<DecodedSound> sound_;
    std::filesystem::path aheadFile_;
    std::future<Opening> ahead_;
};

} // namespace sound
