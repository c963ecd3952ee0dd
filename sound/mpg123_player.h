// SPDX-License-Identifier: MIT
#pragma once

#include "sound/media_player.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>

namespace sound {

// Plays an MP3 file through the default audio output. Open() decodes the whole file into memory
// with libmpg123 (a reminder sound is short), and an output plays it from there, so playing never
// touches the disk: a stream on the session's sound server (PulseAudio or PipeWire) when one
// answers and SDL_AUDIODRIVER names no other driver, otherwise an SDL2 audio device. A stopped
// player holds no output, so it costs no audio thread: Play() opens one and Stop() closes it.
//
// Opening a device can take seconds when a sound server is busy, so Play() hands that to a
// thread of the player's own and returns at once; the sound starts when the device is open, and
// a Stop() before that cancels it. Stop() fades the sound out over a few milliseconds instead of
// cutting the waveform, which would click.
//
// Error messages are in simplified Chinese, like the rest of the program's texts, and name the
// file. Not thread-safe: use one player from one thread (the output's thread, the device thread
// and the thread of OpenAhead() are handled inside).
class Mpg123Player final : public MediaPlayer {
public:
    // deviceOpening, if given, runs on the device thread just before Play() opens a device:
    // tests use it to play a slow sound server.
    explicit Mpg123Player(std::function<void()> deviceOpening = {});
    ~Mpg123Player() override;

    Mpg123Player(const Mpg123Player &) = delete;
    Mpg123Player &operator=(const Mpg123Player &) = delete;

    // Opening while a sound is open replaces it once the new file has been decoded: a file that
    // cannot be decoded leaves the old sound in place, a device that cannot be opened leaves
    // no sound open. Opens a device once, and waits for it, to prove that the sound can play.
    void Open(const std::filesystem::path &fileName) override;
    // Starts decoding fileName, and the audio system, on a thread of its own, so that the Open()
    // of the same file that follows only waits for what is left of that work. Any error shows
    // at that Open(), as if it had done all the work itself.
    void OpenAhead(const std::filesystem::path &fileName);
    std::int32_t Length() const override;
    std::int32_t Position() const override;
    void Play() override;
    void Stop() override;

private:
    struct Sound;
    class DeviceThread;
    std::unique_ptr<Sound> decodedAhead(const std::filesystem::path &fileName);
    static void StartPlaying(const std::shared_ptr<Sound> &sound,
                             const std::function<void()> &opening);

    std::function<void()> deviceOpening_;
    std::shared_ptr<Sound> sound_;
    std::filesystem::path aheadFile_;
    std::future<std::unique_ptr<Sound>> ahead_;
    std::unique_ptr<DeviceThread> devices_; // last: its jobs may hold the sound
};

} // namespace sound
