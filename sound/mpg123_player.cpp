// SPDX-License-Identifier: MIT
#include "sound/mpg123_player.h"

#include "sound/sdl_output.h"
#ifdef __linux__
#include "sound/pulse_output.h"
#endif

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace sound {
namespace {

// Paths appear in messages as UTF-8 whatever the platform's native encoding.
std::string Utf8(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// What is wrong and what an alert does instead, then the file for whoever can fix it, in ASCII
// brackets: the error report adds no full stop after them, which after the sentence's own or
// after the file's name would read as a stray one.
[[noreturn]] void Fail(const char *what, const std::filesystem::path &path) {
    throw EMCIDeviceError(std::string(what) + "，提醒将改用系统铃声。(文件：" + Utf8(path) + ")");
}

// mpg123 reports every failure to open as the same error, and a person needs to know which one
// to fix, so the usual ones are told apart before decoding.
void CheckFile(const std::filesystem::path &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        Fail("找不到提示音文件", path);
    }
    if (error) {
        Fail("无法读取提示音文件", path);
    }
    if (fs::is_directory(status)) {
        Fail("提示音文件的位置是一个文件夹，不是文件", path);
    }
    // A pipe or a device would never end, and the whole file is decoded up front.
    if (!fs::is_regular_file(status)) {
        Fail("提示音文件不是普通文件", path);
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || !std::ifstream(path, std::ios::binary)) {
        Fail("无法读取提示音文件", path);
    }
    if (size == 0) {
        Fail("提示音文件是空的", path);
    }
}

using Decoder = std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)>;

struct Pcm {
    std::vector<std::int16_t> samples; // interleaved: the whole sound, or its beginning
    long rate = 0;
    int channels = 0;
    std::size_t frames = 0; // of the whole sound
    // The rest of a long sound, positioned after `samples`; none when they hold it all.
    Decoder rest{nullptr, &mpg123_delete};
};

// A long sound's length comes from its LAME or Xing tag, exact, or, without one, from the size
// of the file: a scan of all its frames would hold up the start for a quarter of a second. An
// estimate that is short cuts the end; one that is long adds silence.
Pcm Streamed(Pcm &&pcm, Decoder &&decoder, const std::filesystem::path &path) {
    const std::size_t kept = pcm.samples.size() / pcm.channels;
    const off_t frames = mpg123_length(decoder.get());
    if (frames < static_cast<off_t>(kept)) {
        Fail("提示音文件已损坏，无法解码", path);
    }
    pcm.samples.resize(kept * pcm.channels);
    pcm.frames = static_cast<std::size_t>(frames);
    pcm.rest = std::move(decoder);
    return pcm;
}

// Decodes the first `kept` of the sound, the whole of it when it is not longer: a reminder sound
// of ten minutes decoded whole would cost some hundred megabytes, and seconds of start-up.
Pcm Decode(const std::filesystem::path &path, std::chrono::milliseconds kept) {
    CheckFile(path);

    int error = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &error), &mpg123_delete);
    if (!decoder) {
        throw EMCIDeviceError(std::string("无法启动 MP3 解码器，提醒将改用系统铃声。(原因：") +
                              mpg123_plain_strerror(error) + ")");
    }
    mpg123_handle *const mh = decoder.get();
    // Quiet keeps damaged frames from printing to stderr. Gapless drops the encoder's delay and
    // padding, which would otherwise put a silent gap into every repetition of the sound.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // A long sound seeks where it resumes or repeats. A Layer III frame can draw on the bits of
    // several frames before it, and low-bitrate frames on many: with libmpg123's default
    // warm-up a seek into a quiet VBR stretch gave up to 0.13 s of silence and wrong samples. 16
    // frames (0.4 s decoded and dropped, under a millisecond) made every seek exact.
    mpg123_param(mh, MPG123_PREFRAMES, 16, 0.0);
    // Signed 16-bit at the file's own rate and channel count: the outputs play that as it is.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }

#ifdef _WIN32
    const std::string name = Utf8(path); // libmpg123 takes UTF-8 names on Windows
#else
    const std::string name = path.native();
#endif
    if (mpg123_open(mh, name.c_str()) != MPG123_OK) {
        Fail("无法读取提示音文件", path);
    }

    Pcm pcm;
    int encoding = 0;
    // Finding no valid MPEG audio frame is what makes this fail.
    if (mpg123_getformat(mh, &pcm.rate, &pcm.channels, &encoding) != MPG123_OK) {
        Fail("提示音文件不是 MP3 音频", path);
    }
    // Lock the output to the first frame's format; a stream that changes it midway then fails
    // to decode instead of coming out at the wrong speed.
    mpg123_format_none(mh);
    mpg123_format(mh, pcm.rate, pcm.channels, encoding);

    constexpr std::size_t chunk = 64 * 1024; // samples per read
    const auto keptSamples =
        static_cast<std::size_t>(pcm.rate * kept.count() / 1000 * pcm.channels);
    for (;;) {
        const std::size_t used = pcm.samples.size();
        if (used >= keptSamples) {
            return Streamed(std::move(pcm), std::move(decoder), path);
        }
        pcm.samples.resize(used + chunk);
        std::size_t bytes = 0;
        const int result =
            mpg123_read(mh, pcm.samples.data() + used, chunk * sizeof(std::int16_t), &bytes);
        pcm.samples.resize(used + bytes / sizeof(std::int16_t));
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            Fail("提示音文件已损坏，无法解码", path);
        }
    }
    pcm.samples.resize(pcm.samples.size() / pcm.channels * pcm.channels);
    pcm.frames = pcm.samples.size() / pcm.channels;
    // Under a millisecond of sound could not show a position below its length while playing.
    if (pcm.frames * 1000 / pcm.rate == 0) {
        Fail("提示音文件里没有声音", path);
    }
    return pcm;
}

// The fade-out at a stop and the fade-in at a resume: short enough to sound like a stop or a
// start, long enough not to click.
constexpr int FadeMilliseconds = 5;
// How long the player waits at its end for a fade-out to be heard.
constexpr auto ExitWait = std::chrono::milliseconds(500);

using Clock = std::chrono::steady_clock;

#ifdef __linux__
// Whether to play through the session's sound server directly. SDL_AUDIODRIVER, when it names
// another driver, keeps its meaning: SDL then plays.
bool ServerMayPlay() {
    const char *const driver = std::getenv("SDL_AUDIODRIVER");
    const std::string_view chosen = driver ? driver : "";
    if (!chosen.empty() && !chosen.starts_with("pulse")) {
        return false;
    }
    try {
        (void)PulseLibrary::System();
        return true;
    } catch (const EMCIDeviceError &) {
        return false; // no libpulse: no sound server either
    }
}
#endif

// The session's sound server when one takes the connection, otherwise an SDL device. Once a
// server has taken the connection, SDL is not tried: its own driver for that server would wait
// for it without a time-out.
std::unique_ptr<AudioOutput> OpenSystemOutput(PcmSource &source, OutputEvents &events) {
#ifdef __linux__
    if (ServerMayPlay()) {
        try {
            return std::make_unique<PulseOutput>(source, events);
        } catch (const ENoSoundServer &) {
        }
    }
#else
    (void)events;
#endif
    SdlOutput::StartAudio();
    return std::make_unique<SdlOutput>(source);
}

} // namespace

// The part of a long sound after its decoded beginning, decoded as it plays. On the output's
// thread, or under its lock.
class Mpg123Player::Rest {
public:
    Rest(Decoder &&decoder, std::size_t at, int channels)
        : decoder_(std::move(decoder))
        , at_(at)
        , channels_(static_cast<std::size_t>(channels)) {}

    // Frames [from, from + count) into out; silence where they cannot be decoded.
    void Read(std::size_t from, std::size_t count, std::int16_t *out) {
        const std::lock_guard lock(mutex_);
        if (from >= recentFrom_ && from + count <= recentFrom_ + recent_.size() / channels_) {
            std::copy_n(recent_.begin() +
                            static_cast<std::ptrdiff_t>((from - recentFrom_) * channels_),
                        count * channels_, out);
            return;
        }
        std::size_t done = 0;
        if (at_ == from || mpg123_seek(decoder_.get(), static_cast<off_t>(from), SEEK_SET) >= 0) {
            at_ = from;
            while (done < count) {
                std::size_t bytes = 0;
                const int result =
                    mpg123_read(decoder_.get(), out + done * channels_,
                                (count - done) * channels_ * sizeof(std::int16_t), &bytes);
                done += bytes / sizeof(std::int16_t) / channels_;
                if (result != MPG123_OK || bytes == 0) {
                    break;
                }
            }
        }
        std::fill(out + done * channels_, out + count * channels_, std::int16_t{0});
        at_ = done == count ? from + count : std::numeric_limits<std::size_t>::max();
        Keep(from, out, count);
    }

private:
    // The last second or so decoded, for a fade-out over what the server still holds.
    void Keep(std::size_t from, const std::int16_t *frames, std::size_t count) {
        constexpr std::size_t keptSamples = 96000 * 2;
        if (from != recentFrom_ + recent_.size() / channels_) {
            recent_.clear();
            recentFrom_ = from;
        }
        recent_.insert(recent_.end(), frames, frames + count * channels_);
        if (recent_.size() > keptSamples) {
            const std::size_t drop = (recent_.size() - keptSamples) / channels_ * channels_;
            recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(drop));
            recentFrom_ += drop / channels_;
        }
    }

    std::mutex mutex_;
    Decoder decoder_;
    std::size_t at_; // where the decoder is
    const std::size_t channels_;
    std::size_t recentFrom_ = 0;
    std::vector<std::int16_t> recent_;
};

struct Mpg123Player::Sound final : PcmSource {
    explicit Sound(Pcm &&pcm)
        : samples(std::move(pcm.samples))
        , rate(pcm.rate)
        , channels(pcm.channels)
        , frames(pcm.frames)
        , length(static_cast<std::int32_t>(std::min<std::uint64_t>(
              frames * std::uint64_t{1000} / rate, std::numeric_limits<std::int32_t>::max())))
        , fadeFrames(static_cast<std::size_t>(rate * FadeMilliseconds / 1000))
        , rest(pcm.rest ? std::make_unique<Rest>(std::move(pcm.rest), samples.size() / channels,
                                                 channels)
                        : nullptr) {}

    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    long Rate() const override { return rate; }
    int Channels() const override { return channels; }
    std::size_t Frames() const override { return frames; }
    std::size_t PlayFrame() const override { return position.load(); }

    // On the output's thread.
    Taken Take(std::int16_t *out, std::size_t capacity) override {
        std::size_t from = position.load();
        const std::size_t count = std::min(capacity, frames - from);
        Copy(from, count, out);
        FadeIn(from, out, count);
        // Only a Play() at the end moves the position meanwhile, and nothing was taken there.
        position.compare_exchange_strong(from, from + count);
        if (count > 0) {
            takes.fetch_add(1);
            lastTake.store(Clock::now().time_since_epoch().count());
        }
        return {from, count};
    }

    // A straight ramp from full level down to silence.
    std::size_t FadeFrom(std::size_t from, std::int16_t *out, std::size_t capacity) const override {
        const std::size_t count = std::min({capacity, fadeFrames, frames - std::min(from, frames)});
        Copy(from, count, out);
        for (std::size_t i = 0; i < count * channels; ++i) {
            const std::size_t left = count - i / channels;
            out[i] = static_cast<std::int16_t>(out[i] * static_cast<long>(left) /
                                               static_cast<long>(count + 1));
        }
        return count;
    }

    void StopAt(std::size_t frame) override { position.store(std::min(frame, frames)); }

    // On the output's thread; a Play() at the end may rewind the position meanwhile.
    void FadeInFromHere() override { fadeInAt.store(RampAt(position.load())); }

    // While no output takes frames: plays on from `frame`, ramped up unless that is the start,
    // where the sound begins at its first sample.
    void ResumeAt(std::size_t frame) {
        fadeInAt.store(RampAt(frame));
        position.store(frame);
        takes.store(0);
    }

    // Back to the start when the sound has played to its end; says whether it went back. An
    // output may be taking frames meanwhile: at the end it takes none.
    bool RewindAtEnd() {
        std::size_t end = frames;
        return position.compare_exchange_strong(end, 0);
    }

    // Milliseconds at `frame`. Rounding must not let a sound that still has frames to play look
    // finished.
    std::int32_t MillisecondsAt(std::size_t frame) const {
        if (frame >= frames) {
            return length;
        }
        return static_cast<std::int32_t>(
            std::min<std::uint64_t>(frame * std::uint64_t{1000} / rate, length - 1));
    }

    const std::vector<std::int16_t> samples; // the whole sound, or its beginning
    const long rate;
    const int channels;
    const std::size_t frames;
    const std::int32_t length; // milliseconds
    const std::size_t fadeFrames;
    const std::unique_ptr<Rest> rest; // of a long sound
    // Frames handed to the output; equals `frames` once the sound has played out.
    std::atomic<std::size_t> position{0};
    // How often the output has taken frames since it started, and when it last did.
    std::atomic<std::uint32_t> takes{0};
    std::atomic<Clock::rep> lastTake{0};
    // The check that an output can play it; the empty text when one can.
    std::future<std::string> check;

private:
    static constexpr std::size_t NoFadeIn = std::numeric_limits<std::size_t>::max();

    // Frames [from, from + count) of the sound into out.
    void Copy(std::size_t from, std::size_t count, std::int16_t *out) const {
        const std::size_t decoded = samples.size() / static_cast<std::size_t>(channels);
        const std::size_t head = from < decoded ? std::min(count, decoded - from) : 0;
        std::memcpy(out, samples.data() + from * channels, head * FrameBytes());
        if (head < count) {
            rest->Read(from + head, count - head, out + head * channels);
        }
    }

    // Where a ramp up goes, if it plays on from `frame`: none at the start, where the sound itself
    // begins from silence, nor at the end.
    std::size_t RampAt(std::size_t frame) const {
        return frame == 0 || frame >= frames ? NoFadeIn : frame;
    }

    void FadeIn(std::size_t from, std::int16_t *out, std::size_t count) {
        const std::size_t at = fadeInAt.load();
        if (at == NoFadeIn) {
            return;
        }
        if (from < at || from + count >= at + fadeFrames) {
            fadeInAt.store(NoFadeIn); // rewound, or ramped up by now
        }
        for (std::size_t frame = std::max(from, at);
             frame < std::min(from + count, at + fadeFrames); ++frame) {
            const long step = static_cast<long>(frame - at + 1);
            for (int c = 0; c < channels; ++c) {
                std::int16_t &sample = out[(frame - from) * channels + c];
                sample =
                    static_cast<std::int16_t>(sample * step / static_cast<long>(fadeFrames + 1));
            }
        }
    }

    std::atomic<std::size_t> fadeInAt{NoFadeIn};
};

// What the player's thread does with outputs, and the state it shares with the player. The
// player's calls only change that state and wake the thread: the mutex is never held while an
// output or a server is waited for.
class Mpg123Player::Core {
public:
    explicit Core(Settings settings)
        : settings_(std::move(settings)) {
        if (!settings_.openOutput) {
            settings_.openOutput = &OpenSystemOutput;
        }
    }

    // Starts the thread; it keeps the core alive for as long as it runs.
    static void Launch(const std::shared_ptr<Core> &core) {
        core->thread_ = std::thread([core] { core->Run(); });
    }

    // Stops the sound and lets the thread end once a fade-out has been heard. Waits for that at
    // most `wait`; a thread still busy then (with a server that does not answer) is left to end
    // on its own.
    void Finish(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        StopLocked(Clock::now());
        quit_ = true;
        wake_.notify_all();
        const bool finished = ended_.wait_for(lock, wait, [this] { return finished_; });
        lock.unlock();
        if (finished) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }

    std::future<std::string> Check(std::shared_ptr<Sound> sound) {
        std::promise<std::string> verdict;
        std::future<std::string> outcome = verdict.get_future();
        const std::lock_guard lock(mutex_);
        checks_.push_back({std::move(sound), std::move(verdict)});
        wake_.notify_all();
        return outcome;
    }

    void SetSound(std::shared_ptr<Sound> sound) {
        const std::lock_guard lock(mutex_);
        StopLocked(Clock::now());
        sound_ = std::move(sound);
        held_ = 0;
        wake_.notify_all();
    }

    std::int32_t Position() const {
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

    // A server that hangs says nothing: its output just stops taking frames. Until the output
    // asks for more than it took at its start, a sink with a long latency of its own may keep
    // it waiting for up to stallLimit; from then on it asks every few hundred milliseconds. At
    // the end of the sound the output still plays what it holds.
    bool Heard() const {
        const std::lock_guard lock(mutex_);
        if (mode_ != Mode::Heard || !playing_) {
            return false;
        }
        const Sound &sound = *playing_->sound;
        if (sound.position.load() >= sound.frames) {
            return true;
        }
        const bool settled = sound.takes.load() > 1;
        const Clock::time_point since =
            settled ? Clock::time_point(Clock::duration(sound.lastTake.load())) : heardSince_;
        return Clock::now() - since <= (settled ? settings_.quietLimit : settings_.stallLimit);
    }

    void Play() {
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

    void Stop() {
        const std::lock_guard lock(mutex_);
        StopLocked(Clock::now());
    }

private:
    enum class Mode {
        Stopped,  // at held_
        Starting, // at held_, an output is being opened
        Heard,    // an output plays it
        Silent,   // no output can: it plays in time without being heard
    };

    struct Attempt final : OutputEvents {
        Attempt(Core &core, std::uint64_t id)
            : core(core)
            , id(id) {}
        void ServerFound() override {}
        void Failed() override { core.OutputFailed(id); }
        Core &core;
        const std::uint64_t id;
    };

    struct Playing {
        std::shared_ptr<Sound> sound;
        std::unique_ptr<Attempt> events; // outlives the output
        std::unique_ptr<AudioOutput> output;
    };

    struct Draining {
        Playing playing;
        Clock::time_point until;
    };

    struct Checking {
        std::shared_ptr<Sound> sound;
        std::promise<std::string> verdict;
    };

    // Under the lock, for all of these:

    std::size_t SilentFrame(Clock::time_point now) const {
        const auto played =
            std::chrono::duration_cast<std::chrono::microseconds>(now - silentSince_).count();
        const auto frames = static_cast<std::size_t>(played * sound_->rate / 1000000);
        return std::min(sound_->frames, silentFrom_ + frames);
    }

    void PlaySilently(std::size_t from, Clock::time_point now) {
        mode_ = Mode::Silent;
        silentFrom_ = from;
        silentSince_ = now;
    }

    void StopLocked(Clock::time_point now) {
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

    void OutputFailed(std::uint64_t id) {
        const std::lock_guard lock(mutex_);
        if (id == attempts_) {
            failed_ = true;
            wake_.notify_all();
        }
    }

    // The output that plays gave up: the play ends at once, so that the alert's next check
    // calls Play(), which rings the bell and has the output tried again.
    void GiveUp(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds retryAfter,
                const char *why) {
        Playing gone = std::move(*playing_);
        playing_.reset();
        lock.unlock();
        gone.output.reset(); // before its events
        lock.lock();
        const Clock::time_point now = Clock::now();
        playable_ = false;
        why_ = why;
        retryAt_ = now + retryAfter;
        if (mode_ == Mode::Heard) {
            PlaySilently(sound_->frames, now);
        }
    }

    // A server that hangs says nothing: its output just stops taking frames. The first time it
    // asks for more than it was given at the start is waited for longer: a sink with a long
    // latency of its own (a null sink's is two seconds) may wait a second or more before it asks.
    bool Stalled(Clock::time_point now) {
        const std::size_t at = playing_->sound->position.load();
        if (at != lastFrame_ || at >= playing_->sound->frames || mode_ != Mode::Heard) {
            taking_ = taking_ || at != lastFrame_;
            lastFrame_ = at;
            lastMove_ = now;
            return false;
        }
        return now - lastMove_ > (taking_ ? settings_.stallLimit : 2 * settings_.stallLimit);
    }

    void FadeOut(std::unique_lock<std::mutex> &lock) {
        Playing fading = std::move(*playing_);
        playing_.reset();
        lock.unlock();
        fading.output->FadeOut();
        const Clock::time_point until = Clock::now() + fading.output->Draining();
        lock.lock();
        if (fading.sound == sound_ && mode_ == Mode::Stopped) {
            held_ = sound_->position.load(); // where the fade ends
        }
        draining_.push_back({std::move(fading), until});
    }

    void CloseDrained(std::unique_lock<std::mutex> &lock, Clock::time_point now) {
        std::vector<Draining> done;
        for (auto it = draining_.begin(); it != draining_.end();) {
            if (it->until <= now) {
                done.push_back(std::move(*it));
                it = draining_.erase(it);
            } else {
                ++it;
            }
        }
        lock.unlock();
        done.clear();
        lock.lock();
    }

    void RunCheck(std::unique_lock<std::mutex> &lock) {
        Checking check = std::move(checks_.front());
        checks_.pop_front();
        lock.unlock();
        struct Events final : OutputEvents {
            explicit Events(std::promise<std::string> &verdict)
                : verdict(verdict) {}
            // A server that took the connection decides; Open() does not wait for its answer.
            void ServerFound() override { Give(""); }
            void Failed() override {}
            void Give(const std::string &text) {
                if (!given.exchange(true)) {
                    verdict.set_value(text);
                }
            }
            std::promise<std::string> &verdict;
            std::atomic<bool> given{false};
        } events(check.verdict);
        std::string why;
        bool noAnswer = false;
        try {
            // Told before the output closes: closing an SDL device waits for its thread.
            const std::unique_ptr<AudioOutput> output = settings_.openOutput(*check.sound, events);
            events.Give("");
        } catch (const ENoAnswer &error) {
            why = error.what();
            noAnswer = true;
        } catch (const EMCIDeviceError &error) {
            why = error.what();
        }
        events.Give(why);
        lock.lock();
        Note(why, noAnswer);
    }

    void Note(const std::string &why, bool noAnswer) {
        playable_ = why.empty();
        why_ = why;
        retryAt_ =
            Clock::now() + (noAnswer ? settings_.retryAfterNoAnswer : settings_.retryAfterRefusal);
    }

    void OpenToPlay(std::unique_lock<std::mutex> &lock) {
        const std::shared_ptr<Sound> sound = sound_;
        auto events = std::make_unique<Attempt>(*this, ++attempts_);
        failed_ = false;
        lock.unlock();
        if (settings_.deviceOpening) {
            settings_.deviceOpening();
        }
        std::unique_ptr<AudioOutput> output;
        std::string why;
        bool noAnswer = false;
        try {
            output = settings_.openOutput(*sound, *events);
        } catch (const ENoAnswer &error) {
            why = error.what();
            noAnswer = true;
        } catch (const EMCIDeviceError &error) {
            why = error.what();
        }
        lock.lock();
        const Clock::time_point now = Clock::now();
        Note(why, noAnswer);
        const bool wanted = sound == sound_ && (mode_ == Mode::Starting || mode_ == Mode::Silent);
        if (!output || !wanted || quit_) {
            if (mode_ == Mode::Starting && sound == sound_) {
                PlaySilently(sound->frames, now); // ends at once: see GiveUp()
            }
            lock.unlock();
            output.reset();
            lock.lock();
            return;
        }
        const std::size_t from = mode_ == Mode::Starting ? held_ : SilentFrame(now);
        sound->ResumeAt(from);
        mode_ = Mode::Heard;
        playing_ = Playing{sound, std::move(events), std::move(output)};
        AudioOutput &started = *playing_->output;
        lock.unlock();
        started.Start();
        lock.lock();
        lastFrame_ = sound->position.load();
        lastMove_ = heardSince_ = Clock::now();
        taking_ = false;
    }

    void Nudge(std::unique_lock<std::mutex> &lock) {
        rewound_ = false;
        AudioOutput &output = *playing_->output;
        lock.unlock();
        output.Lock();
        output.PositionChanged();
        output.Unlock();
        lock.lock();
    }

    // Does one thing that is due; false when nothing is.
    bool Step(std::unique_lock<std::mutex> &lock) {
        const Clock::time_point now = Clock::now();
        if (std::any_of(draining_.begin(), draining_.end(),
                        [now](const Draining &d) { return d.until <= now; })) {
            CloseDrained(lock, now);
            return true;
        }
        if (playing_) {
            if (failed_) {
                GiveUp(lock, settings_.retryAfterRefusal, "声音服务器断开了连接");
                return true;
            }
            if (Stalled(now)) {
                GiveUp(lock, settings_.retryAfterNoAnswer, "声音服务器没有应答");
                return true;
            }
            if (mode_ == Mode::Starting && playing_->sound == sound_) {
                mode_ = Mode::Heard; // shown again before it was faded out: it plays on
            }
            if (mode_ != Mode::Heard || playing_->sound != sound_ || quit_) {
                FadeOut(lock);
                return true;
            }
            if (rewound_) {
                Nudge(lock);
                return true;
            }
            return false;
        }
        // Some drivers (SDL's dummy and disk ones among them) have a single device: a new
        // output is opened only once the old ones are closed.
        if (!draining_.empty() || quit_) {
            return false;
        }
        if (!checks_.empty()) {
            RunCheck(lock);
            return true;
        }
        if (mode_ == Mode::Starting || (mode_ == Mode::Silent && now >= retryAt_)) {
            OpenToPlay(lock);
            return true;
        }
        return false;
    }

    // When something falls due without being asked for.
    std::optional<Clock::time_point> NextDue(Clock::time_point now) const {
        std::optional<Clock::time_point> due;
        const auto consider = [&due](Clock::time_point at) { due = due ? std::min(*due, at) : at; };
        for (const Draining &d : draining_) {
            consider(d.until);
        }
        if (playing_ && mode_ == Mode::Heard) {
            consider(now + settings_.stallLimit / 3); // a server that hangs says nothing
        }
        if (!playing_ && mode_ == Mode::Silent && !quit_) {
            consider(retryAt_);
        }
        return due;
    }

    void Run() {
        std::unique_lock lock(mutex_);
        while (!quit_ || playing_ || !draining_.empty()) {
            if (Step(lock)) {
                continue;
            }
            if (const auto due = NextDue(Clock::now())) {
                wake_.wait_until(lock, *due);
            } else {
                wake_.wait(lock);
            }
        }
        checks_.clear(); // nobody waits for them any more
        lock.unlock();
        SdlOutput::ReleaseThreadData();
        lock.lock();
        finished_ = true;
        ended_.notify_all();
    }

    Settings settings_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::shared_ptr<Sound> sound_;
    Mode mode_ = Mode::Stopped;
    std::size_t held_ = 0;
    std::size_t silentFrom_ = 0;
    Clock::time_point silentSince_;
    bool playable_ = true; // until an output could not be opened, or failed
    std::string why_;
    Clock::time_point retryAt_;
    bool rewound_ = false; // the output may have to be told
    std::uint64_t attempts_ = 0;
    bool failed_ = false; // the output of the last attempt
    std::deque<Checking> checks_;
    bool quit_ = false;
    bool finished_ = false;
    // The thread's own:
    std::optional<Playing> playing_;
    std::vector<Draining> draining_;
    std::size_t lastFrame_ = 0;
    Clock::time_point lastMove_;
    bool taking_ = false;          // the output has asked for frames since it started
    Clock::time_point heardSince_; // when the output that plays started
};

Mpg123Player::Mpg123Player(std::function<void()> deviceOpening)
    : Mpg123Player(Settings{{}, std::move(deviceOpening)}) {}

Mpg123Player::Mpg123Player(Settings settings)
    : keptDecoded_(settings.keptDecoded)
    , core_(std::make_shared<Core>(std::move(settings))) {
    Core::Launch(core_);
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
        auto sound = std::make_shared<Sound>(Decode(fileName, kept));
        sound->check = core->Check(sound);
        return sound;
    });
}

// The sound that OpenAhead() decoded from fileName, or none; a failure there is thrown here.
std::shared_ptr<Mpg123Player::Sound>
Mpg123Player::DecodedAhead(const std::filesystem::path &fileName) {
    if (!ahead_.valid()) {
        return nullptr;
    }
    auto ahead = std::move(ahead_);
    if (aheadFile_ != fileName) {
        return nullptr; // its thread is waited for as `ahead` goes
    }
    return ahead.get();
}

void Mpg123Player::Open(const std::filesystem::path &fileName) {
    std::shared_ptr<Sound> sound = DecodedAhead(fileName);
    if (!sound) {
        sound = std::make_shared<Sound>(Decode(fileName, keptDecoded_));
    }
    if (!sound->check.valid()) {
        sound->check = core_->Check(sound);
    }
    // The old sound goes first: a single device must be free for the check.
    sound_.reset();
    core_->SetSound(nullptr);
    const std::string why = sound->check.get();
    core_->SetSound(sound);
    sound_ = std::move(sound);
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
