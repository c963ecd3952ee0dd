#include "sound/mpg123_player.h"

#include "sound/sdl_library.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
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
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        throw EMCIDeviceError(std::string("无法启动音频系统：") + sdl.GetError());
    }
    started = true;
}

} // namespace

struct Mpg123Player::Sound {
    explicit Sound(Pcm &&pcm)
        : samples(std::move(pcm.samples))
        , rate(pcm.rate)
        , channels(pcm.channels)
        , frames(samples.size() / channels)
        , length(static_cast<std::int32_t>(std::min<std::uint64_t>(
              frames * std::uint64_t{1000} / rate, std::numeric_limits<std::int32_t>::max()))) {}

    ~Sound() { CloseDevice(); }

    // Opens a device for this sound, paused. Throws EMCIDeviceError when none can be opened.
    void OpenDevice() {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(channels);
        wanted.samples = 1024; // about 23 ms at 44.1 kHz: little latency, few wake-ups
        wanted.callback = &Sound::Fill;
        wanted.userdata = this;
        // No changes allowed: SDL converts to whatever the hardware wants behind the callback.
        const SdlLibrary &sdl = SdlLibrary::System();
        device = sdl.OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) {
            throw EMCIDeviceError(std::string("无法打开音频设备：") + sdl.GetError());
        }
    }

    void CloseDevice() {
        if (device != 0) {
            SdlLibrary::System().CloseAudioDevice(device); // waits for the audio thread to end
            device = 0;
        }
    }

    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    // Runs on SDL's audio thread with the device locked. It reads only data that stays fixed
    // while the device exists, and shares nothing but `position` with the player.
    static void SDLCALL Fill(void *userdata, Uint8 *stream, int len) {
        Sound &sound = *static_cast<Sound *>(userdata);
        const std::size_t frameBytes = sound.channels * sizeof(std::int16_t);
        const std::size_t bytes = static_cast<std::size_t>(len);
        const std::size_t from = sound.position.load();
        const std::size_t count = std::min(bytes / frameBytes, sound.frames - from);
        std::memcpy(stream, sound.samples.data() + from * sound.channels, count * frameBytes);
        std::memset(stream + count * frameBytes, 0, bytes - count * frameBytes);
        sound.position.store(from + count);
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

    const std::vector<std::int16_t> samples;
    const long rate;
    const int channels;
    const std::size_t frames;
    const std::int32_t length; // milliseconds
    // Frames already handed to the device; equals `frames` once the sound has played out.
    std::atomic<std::size_t> position{0};
    SDL_AudioDeviceID device = 0;
};

Mpg123Player::Mpg123Player() = default;
Mpg123Player::~Mpg123Player() = default;

void Mpg123Player::OpenAhead(const std::filesystem::path &fileName) {
    // Replacing a future of std::async waits for its thread: one runs at a time.
    aheadFile_ = fileName;
    ahead_ = std::async(std::launch::async, [fileName] {
        auto sound = std::make_unique<Sound>(Decode(fileName));
        const SdlLibrary &sdl = SdlLibrary::System();
        // SDL keeps data for each thread that calls it, and frees it only for its own threads.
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
    auto sound = decodedAhead(fileName);
    if (!sound) {
        sound = std::make_unique<Sound>(Decode(fileName));
    }
    StartAudio();
    // Some drivers (SDL's dummy and disk ones among them) have a single device: the old sound
    // must let go of it first.
    sound_.reset();
    // Proves now, while the user can be told, that a device can play the sound. The device
    // stays open, paused, until the first Stop(): closing it waits for the audio thread, which
    // would only delay whatever opens the sound.
    sound->OpenDevice();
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
    if (sound_->device == 0) {
        sound_->OpenDevice();
    }
    // The lock keeps the callback from writing the position between the test and the rewind.
    const SdlLibrary &sdl = SdlLibrary::System();
    sdl.LockAudioDevice(sound_->device);
    if (sound_->position.load() >= sound_->frames) {
        sound_->position.store(0);
    }
    sdl.UnlockAudioDevice(sound_->device);
    sdl.PauseAudioDevice(sound_->device, 0);
}

void Mpg123Player::Stop() {
    if (!sound_) {
        throw EMCIDeviceError("没有打开提示音文件");
    }
    // Closing waits for the audio thread to end, so once this returns the position no longer
    // moves.
    sound_->CloseDevice();
}

} // namespace sound
