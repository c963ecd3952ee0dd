// SPDX-License-Identifier: MIT
#include "sound/mpg123_player.h"

#include "sound/sdl_library.h"

#include <mpg123.h>

#ifdef __linux__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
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
    // Signed 16-bit at the file's own rate and channel count: SDL plays that as it is.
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

// What the device plays per callback: about 93 ms at 44.1 kHz. A sound server asks for data in
// pieces of 20 ms at most whatever the buffer, so the buffer sets the wake-ups only below that;
// above it, a larger buffer saves little CPU and delays the stop by its length (the fade-out
// queues behind it).
constexpr Uint16 DeviceFrames = 4096;
// The fade-out at a stop: short enough to sound like a stop, long enough not to click.
constexpr int FadeMilliseconds = 5;

// Shown at start-up when no sound can be played: the user learns that the computer has no sound
// output and what an alert does instead; SDL's reason follows for whoever can fix it.
[[noreturn]] void FailNoOutput(const std::string &reason) {
    throw EMCIDeviceError("没有可用的音频输出设备，提醒将改用系统铃声。原因：" + reason);
}

#ifdef __linux__
// ALSA prints every failed attempt of SDL's ALSA driver to stderr ("ALSA lib ..."), eight lines
// on a computer without a sound card. SDL loads the same libasound, so a silent error handler
// installed here quiets it; the failure still reaches the user through SDL's error.
extern "C" void SilentAlsaError(const char *, int, const char *, int, const char *, ...) {}

void SilenceAlsa() {
    void *const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        return; // SDL cannot use ALSA either
    }
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(&SilentAlsaError);
    }
    // Never closed: the handler must stay in place for as long as SDL may call ALSA.
}
#else
void SilenceAlsa() {}
#endif

// SDL's audio subsystem is started once and left running until the program exits: players come
// and go with every alert, and restarting the subsystem each time would only cost time.
void StartAudio() {
    static std::mutex mutex;
    static bool started = false;
    const std::lock_guard lock(mutex);
    if (started) {
        return;
    }
    const SdlLibrary &sdl = SdlLibrary::System();
    sdl.SetMainReady();
    // Signals belong to the program, not to its sound player.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SilenceAlsa();
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        FailNoOutput(sdl.GetError());
    }
    started = true;
}

// Waits until condition() holds or the deadline passes; says whether it holds.
template <typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
        bool calledSdl = false;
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
            calledSdl = true;
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
        lock.unlock();
        if (calledSdl) {
            // SDL keeps data for each thread that calls it, and frees it only for its own threads.
            SdlLibrary::System().TLSCleanup();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_{[this] { Run(); }}; // last: starts once the rest exists
};

struct Mpg123Player::Sound {
    explicit Sound(Pcm &&pcm)
        : samples(std::move(pcm.samples))
        , rate(pcm.rate)
        , channels(pcm.channels)
        , frames(samples.size() / channels)
        , length(static_cast<std::int32_t>(std::min<std::uint64_t>(
              frames * std::uint64_t{1000} / rate, std::numeric_limits<std::int32_t>::max())))
        , fadeFrames(static_cast<std::size_t>(rate * FadeMilliseconds / 1000)) {}

    ~Sound() {
        if (device != 0) {
            SdlLibrary::System().CloseAudioDevice(device);
        }
    }

    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    // Opens a device for this sound, paused. Throws EMCIDeviceError when none can be opened.
    SDL_AudioDeviceID OpenDevice() {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(channels);
        wanted.samples = DeviceFrames;
        wanted.callback = &Sound::Fill;
        wanted.userdata = this;
        // No changes allowed: a sound server takes the sound's own format, and SDL converts
        // for a device that does not.
        const SdlLibrary &sdl = SdlLibrary::System();
        const SDL_AudioDeviceID opened = sdl.OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (opened == 0) {
            FailNoOutput(sdl.GetError());
        }
        return opened;
    }

    // How long a device may hold what it was given before it is heard: its buffer, and as much
    // again queued in a sound server.
    std::chrono::milliseconds Queued() const {
        return std::chrono::milliseconds(2 * DeviceFrames * 1000 / rate + 1);
    }

    // Has the callback fade the sound out in its next buffer, then pauses the device: from then
    // on the position no longer moves and the device plays silence.
    void FadeOut(SDL_AudioDeviceID playing) {
        fade.store(Fade::Requested);
        // The callback comes once per buffer; a device that stalls is paused all the same.
        PollUntil([this] { return fade.load() == Fade::Done; }, 2 * Queued());
        SdlLibrary::System().PauseAudioDevice(playing, 1); // waits for a running callback
    }

    // Runs on SDL's audio thread with the device locked. It reads only data that stays fixed
    // while the device exists, and shares nothing but `position` and `fade` with the player.
    static void SDLCALL Fill(void *userdata, Uint8 *stream, int len) {
        Sound &sound = *static_cast<Sound *>(userdata);
        const std::size_t capacity = static_cast<std::size_t>(len) / sound.FrameBytes();
        const std::size_t from = sound.position.load();
        std::size_t count = 0;
        switch (sound.fade.load()) {
        case Fade::None:
            count = std::min(capacity, sound.frames - from);
            std::memcpy(stream, sound.samples.data() + from * sound.channels,
                        count * sound.FrameBytes());
            break;
        case Fade::Requested:
            count = std::min({capacity, sound.fadeFrames, sound.frames - from});
            sound.WriteFade(reinterpret_cast<std::int16_t *>(stream), from, count);
            sound.fade.store(Fade::Done);
            break;
        case Fade::Done:
            break;
        }
        std::memset(stream + count * sound.FrameBytes(), 0,
                    static_cast<std::size_t>(len) - count * sound.FrameBytes());
        sound.position.store(from + count);
    }

    // A straight ramp from full level down to silence over `count` frames.
    void WriteFade(std::int16_t *out, std::size_t from, std::size_t count) const {
        const std::int16_t *in = samples.data() + from * channels;
        for (std::size_t i = 0; i < count * channels; ++i) {
            const std::size_t left = count - i / channels;
            out[i] = static_cast<std::int16_t>(in[i] * static_cast<long>(left) /
                                               static_cast<long>(count + 1));
        }
    }

    std::size_t FrameBytes() const { return channels * sizeof(std::int16_t); }

    std::int32_t Position() const {
        const std::size_t at = position.load();
        if (at >= frames) {
            return length;
        }
        // Rounding must not let a sound that still has frames to play look finished.
        return static_cast<std::int32_t>(
            std::min<std::uint64_t>(at * std::uint64_t{1000} / rate, length - 1));
    }

    // Back to the start when the sound has played to its end. Only while no callback runs.
    void RewindAtEnd() {
        if (position.load() >= frames) {
            position.store(0);
        }
    }

    enum class Fade { None, Requested, Done };

    const std::vector<std::int16_t> samples;
    const long rate;
    const int channels;
    const std::size_t frames;
    const std::int32_t length; // milliseconds
    const std::size_t fadeFrames;
    // Frames already handed to the device; equals `frames` once the sound has played out.
    std::atomic<std::size_t> position{0};
    std::atomic<Fade> fade{Fade::None};

    // The player's side, shared with the device thread.
    std::mutex mutex;
    SDL_AudioDeviceID device = 0; // the device that plays, not paused; 0 when none
    bool opening = false;         // a device is being opened to play
    bool wanted = false;          // Play() came after the last Stop()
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
        const SdlLibrary &sdl = SdlLibrary::System();
        const struct ThreadDataRelease {
            const SdlLibrary &sdl;
            ~ThreadDataRelease() { sdl.TLSCleanup(); }
        } release{sdl};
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
    // one of its own, so this one is closed at once, away from the caller.
    const SDL_AudioDeviceID proof = sound->OpenDevice();
    devices_->Post([sound, proof] { SdlLibrary::System().CloseAudioDevice(proof); });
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
    if (sound.device != 0) {
        // The lock keeps the callback from writing the position between the test and the rewind.
        const SdlLibrary &sdl = SdlLibrary::System();
        sdl.LockAudioDevice(sound.device);
        sound.RewindAtEnd();
        sdl.UnlockAudioDevice(sound.device);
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
    SDL_AudioDeviceID opened = 0;
    try {
        opened = sound->OpenDevice();
    } catch (const EMCIDeviceError &) {
    }
    const SdlLibrary &sdl = SdlLibrary::System();
    {
        const std::lock_guard lock(sound->mutex);
        sound->opening = false;
        if (opened != 0 && sound->wanted) {
            sound->fade.store(Sound::Fade::None);
            sound->device = opened;
            sdl.PauseAudioDevice(opened, 0);
            return;
        }
    }
    if (opened != 0) {
        sdl.CloseAudioDevice(opened);
    }
}

void Mpg123Player::Stop() {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    SDL_AudioDeviceID playing = 0;
    {
        const std::lock_guard lock(sound_->mutex);
        sound_->wanted = false; // cancels a device still being opened
        playing = std::exchange(sound_->device, 0);
    }
    if (playing == 0) {
        return;
    }
    sound_->FadeOut(playing);
    // The fade-out is still queued in the device: it is closed once it has been heard. The job
    // keeps the sound alive for the callback until then.
    devices_->Post([sound = sound_, playing] {
        std::this_thread::sleep_for(sound->Queued());
        SdlLibrary::System().CloseAudioDevice(playing);
    });
}

} // namespace sound
