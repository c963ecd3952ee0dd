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
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace sound {
namespace {

enum class OutputChoice { Undecided, SoundServer, Sdl };
std::atomic<OutputChoice> outputChoice{OutputChoice::Undecided};

// Paths appear in messages as UTF-8 whatever the platform's native encoding.
std::string Utf8(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

[[noreturn]] void Fail(const char *what, const std::filesystem::path &path) {
    throw EMCIDeviceError(std::string(what) + "：" + Utf8(path));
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

struct Pcm {
    std::vector<std::int16_t> samples; // interleaved
    long rate = 0;
    int channels = 0;
};

using Decoder = std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)>;

Pcm Decode(const std::filesystem::path &path) {
    CheckFile(path);

    int error = MPG123_OK;
    const Decoder decoder(mpg123_new(nullptr, &error), &mpg123_delete);
    if (!decoder) {
        throw EMCIDeviceError(std::string("无法启动 MP3 解码器：") + mpg123_plain_strerror(error));
    }
    mpg123_handle *const mh = decoder.get();
    // Quiet keeps damaged frames from printing to stderr. Gapless drops the encoder's delay and
    // padding, which would otherwise put a silent gap into every repetition of the sound.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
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
    for (;;) {
        const std::size_t used = pcm.samples.size();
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
    // Under a millisecond of sound could not show a position below its length while playing.
    if (pcm.samples.size() / pcm.channels * 1000 / pcm.rate == 0) {
        Fail("提示音文件里没有声音", path);
    }
    return pcm;
}

// The fade-out at a stop: short enough to sound like a stop, long enough not to click.
constexpr int FadeMilliseconds = 5;

#ifdef __linux__
// Whether to play through the session's sound server directly. SDL_AUDIODRIVER, when it names
// another driver, keeps its meaning: SDL then plays.
bool UseSoundServer() {
    const char *const driver = std::getenv("SDL_AUDIODRIVER");
    const std::string_view chosen = driver ? driver : "";
    return (chosen.empty() || chosen.starts_with("pulse")) && PulseOutput::ServerAnswers();
}
#endif

// Chooses the output once per run, on the first call; later calls wait for it. Throws
// EMCIDeviceError when there is no sound output at all.
void StartAudio() {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (outputChoice != OutputChoice::Undecided) {
        return;
    }
#ifdef __linux__
    if (UseSoundServer()) {
        outputChoice = OutputChoice::SoundServer;
        return;
    }
#endif
    SdlOutput::StartAudio();
    outputChoice = OutputChoice::Sdl;
}

} // namespace

// Opening and closing audio devices, in the order asked. A sound server can take seconds to
// open a device on a busy machine, and closing one waits for its audio thread: neither may hold
// up the windows.
class Mpg123Player::DeviceThread {
public:
    DeviceThread() = default;
    ~DeviceThread() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join(); // after the jobs still queued: every device gets closed
    }

    DeviceThread(const DeviceThread &) = delete;
    DeviceThread &operator=(const DeviceThread &) = delete;

    // Job must not throw.
    void Post(std::function<void()> job) {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

    // Returns once every job posted so far has run.
    void Drain() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                break;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            job();
            job = nullptr; // what it holds goes outside the lock
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
        lock.unlock();
        SdlOutput::ReleaseThreadData();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_{[this] { Run(); }}; // last: starts once the rest exists
};

struct Mpg123Player::Sound final : PcmSource {
    explicit Sound(Pcm &&pcm)
        : samples(std::move(pcm.samples))
        , rate(pcm.rate)
        , channels(pcm.channels)
        , frames(samples.size() / channels)
        , length(static_cast<std::int32_t>(std::min<std::uint64_t>(
              frames * std::uint64_t{1000} / rate, std::numeric_limits<std::int32_t>::max())))
        , fadeFrames(static_cast<std::size_t>(rate * FadeMilliseconds / 1000)) {}

    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    // An output for this sound, not playing yet: the session's sound server, or SDL's device.
    // Throws EMCIDeviceError when none can be opened.
    std::unique_ptr<AudioOutput> OpenOutput() {
#ifdef __linux__
        if (outputChoice.load() == OutputChoice::SoundServer) {
            return std::make_unique<PulseOutput>(*this);
        }
#endif
        return std::make_unique<SdlOutput>(*this);
    }

    long Rate() const override {
        return rate;
    }
    int Channels() const override {
        return channels;
    }
    std::size_t Frames() const override {
        return frames;
    }
    std::size_t PlayFrame() const override {
        return position.load();
    }

    // On the output's thread; `position` is the only thing it shares with the player.
    Taken Take(std::int16_t *out, std::size_t capacity) override {
        const std::size_t from = position.load();
        const std::size_t count = std::min(capacity, frames - from);
        std::memcpy(out, samples.data() + from * channels, count * FrameBytes());
        position.store(from + count);
        return {from, count};
    }

    // A straight ramp from full level down to silence.
    std::size_t FadeFrom(std::size_t from, std::int16_t *out, std::size_t capacity) const override {
        const std::size_t count = std::min({capacity, fadeFrames, frames - std::min(from, frames)});
        const std::int16_t *in = samples.data() + from * channels;
        for (std::size_t i = 0; i < count * channels; ++i) {
            const std::size_t left = count - i / channels;
            out[i] = static_cast<std::int16_t>(in[i] * static_cast<long>(left) /
                                               static_cast<long>(count + 1));
        }
        return count;
    }

    void StopAt(std::size_t frame) override {
        position.store(std::min(frame, frames));
    }

    std::int32_t Position() const {
        const std::size_t at = position.load();
        if (at >= frames) {
            return length;
        }
        // Rounding must not let a sound that still has frames to play look finished.
        return static_cast<std::int32_t>(
            std::min<std::uint64_t>(at * std::uint64_t{1000} / rate, length - 1));
    }

    // Back to the start when the sound has played to its end; says whether it went back. Only
    // while no output takes frames.
    bool RewindAtEnd() {
        if (position.load() < frames) {
            return false;
        }
        position.store(0);
        return true;
    }

    const std::vector<std::int16_t> samples;
    const long rate;
    const int channels;
    const std::size_t frames;
    const std::int32_t length; // milliseconds
    const std::size_t fadeFrames;
    // Frames handed to the output; equals `frames` once the sound has played out.
    std::atomic<std::size_t> position{0};

    // The player's side, shared with the device thread.
    std::mutex mutex;
    bool opening = false; // an output is being opened to play
    bool wanted = false;  // Play() came after the last Stop()
    // The output that plays; none when stopped. Last: it takes frames from the members above
    // until it is closed.
    std::unique_ptr<AudioOutput> output;
};

Mpg123Player::Mpg123Player(std::function<void()> deviceOpening)
    : deviceOpening_(std::move(deviceOpening))
    , devices_(std::make_unique<DeviceThread>()) {}

Mpg123Player::~Mpg123Player() {
    if (sound_) {
        Stop(); // a fade rather than a click when the program ends during an alert
    }
    devices_.reset();
}

void Mpg123Player::OpenAhead(const std::filesystem::path &fileName) {
    // Replacing a future of std::async waits for its thread: one runs at a time.
    aheadFile_ = fileName;
    ahead_ = std::async(std::launch::async, [fileName] {
        auto sound = std::make_unique<Sound>(Decode(fileName));
        const struct ThreadDataRelease {
            ~ThreadDataRelease() { SdlOutput::ReleaseThreadData(); }
        } release;
        StartAudio();
        return sound;
    });
}

// The sound that OpenAhead() decoded from fileName, or none; a failure there is thrown here.
std::unique_ptr<Mpg123Player::Sound>
Mpg123Player::decodedAhead(const std::filesystem::path &fileName) {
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
    std::shared_ptr<Sound> sound = decodedAhead(fileName);
    if (!sound) {
        sound = std::make_unique<Sound>(Decode(fileName));
    }
    StartAudio();
    // Some drivers (SDL's dummy and disk ones among them) have a single device: the old sound
    // must let go of it first.
    if (sound_) {
        Stop();
        sound_.reset();
    }
    devices_->Drain();
    // Proves now, while the user can be told, that a device can play the sound. Play() opens
    // one of its own, so this one is closed at once, away from the caller: the job holds the
    // only reference (closing an SDL device waits up to two buffers for its thread).
    devices_->Post([sound, proof = std::shared_ptr<AudioOutput>(sound->OpenOutput())]() mutable {
        proof.reset();
    });
    sound_ = std::move(sound);
}

std::int32_t Mpg123Player::Length() const {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    return sound_->length;
}

std::int32_t Mpg123Player::Position() const {
    return sound_ ? sound_->Position() : 0;
}

void Mpg123Player::Play() {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    Sound &sound = *sound_;
    const std::lock_guard lock(sound.mutex);
    sound.wanted = true;
    if (sound.output) {
        // The lock keeps the output from moving the position between the test and the rewind.
        sound.output->Lock();
        if (sound.RewindAtEnd()) {
            sound.output->PositionChanged();
        }
        sound.output->Unlock();
        return;
    }
    if (sound.opening) {
        return; // it plays once its device is open
    }
    sound.RewindAtEnd(); // no callback runs for this sound now
    sound.opening = true;
    devices_->Post([sound = sound_, opening = deviceOpening_] { StartPlaying(sound, opening); });
}

// On the device thread: opens a device for the sound and plays it, unless a Stop() came
// meanwhile. A device that cannot be opened now leaves the sound silent, as a refused play
// command does; the next Play() tries again.
void Mpg123Player::StartPlaying(const std::shared_ptr<Sound> &sound,
                                const std::function<void()> &opening) {
    if (opening) {
        opening();
    }
    std::unique_ptr<AudioOutput> opened;
    try {
        opened = sound->OpenOutput();
    } catch (const EMCIDeviceError &) {
    }
    const std::lock_guard lock(sound->mutex);
    sound->opening = false;
    if (opened && sound->wanted) {
        opened->Start();
        sound->output = std::move(opened);
    }
    // Otherwise a Stop() came first: the output closes unused, once the lock is released.
}

void Mpg123Player::Stop() {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    std::shared_ptr<AudioOutput> playing;
    {
        const std::lock_guard lock(sound_->mutex);
        sound_->wanted = false; // cancels an output still being opened
        playing = std::move(sound_->output);
    }
    if (!playing) {
        return;
    }
    playing->FadeOut();
    // The fade-out is still on its way to the speakers: the output is closed once it has been
    // heard. The job keeps the sound alive for the output until then.
    devices_->Post([sound = sound_, playing = std::move(playing)]() mutable {
        std::this_thread::sleep_for(playing->Draining());
        playing.reset();
    });
}

} // namespace sound
