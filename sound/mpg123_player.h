#pragma once

#include "sound/media_player.h"

#include <filesystem>
#include <future>
#include <memory>

namespace sound {

// Plays an MP3 file through the default audio output. Open() decodes the whole file into memory
// with libmpg123 (a reminder sound is short), and an SDL2 audio device plays it from there, so
// playing never touches the disk. Open() opens an audio device, paused; Stop() closes it and
// Play() opens it again, so a stopped player costs no audio thread.
//
// Error messages are in simplified Chinese, like the rest of the program's texts, and name the
// file. Not thread-safe: use one player from one thread (SDL's audio thread and the thread of
// OpenAhead() are handled inside).
class Mpg123Player final : public MediaPlayer {
public:
    Mpg123Player();
    ~Mpg123Player() override;

    Mpg123Player(const Mpg123Player &) = delete;
    Mpg123Player &operator=(const Mpg123Player &) = delete;

    // Opening while a sound is open replaces it once the new file has been decoded: a file that
    // cannot be decoded leaves the old sound in place, a device that cannot be opened leaves
    // no sound open.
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
    std::unique_ptr<Sound> decodedAhead(const std::filesystem::path &fileName);

    std::unique_ptr<Sound> sound_;
    std::filesystem::path aheadFile_;
    std::future<std::unique_ptr<Sound>> ahead_;
};

} // namespace sound
