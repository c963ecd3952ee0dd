// SPDX-License-Identifier: MIT
#include "sound/sdl_output.h"

#include "sound/media_player.h"

#ifdef __linux__
#include <dlfcn.h>
#endif

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace sound {
namespace {

// What the device plays per callback: about 93 ms at 44.1 kHz. SDL's sound-server drivers ask
// for data in pieces of 20 ms at most whatever the buffer, so the buffer sets the wake-ups only
// below that; above it, a larger buffer saves little CPU and delays the stop by its length (the
// fade-out queues behind it).
constexpr Uint16 DeviceFrames = 4096;

// Shown at start-up when no sound can be played: the user learns that the computer has no sound
// output and what an alert does instead, then what failed; SDL's own words follow for whoever
// can fix it. The reason comes last, in ASCII brackets, so that the error report adds no full
// stop after the sentence's own.
[[noreturn]] void FailNoOutput(const char *what, const std::string &detail) {
    throw EMCIDeviceError(std::string("没有可用的音频输出设备，提醒将改用系统铃声。(原因：") +
                          what + "，" + detail + ")");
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

std::atomic<bool> audioStarted{false};

// Waits until condition() holds or the deadline passes.
template <typename Condition>
void PollUntil(Condition condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition() && std::chrono::steady_clock::now() <= end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// SDL's audio subsystem is started once and left running until the program exits: outputs come
// and go with every alert, and restarting the subsystem each time would only cost time.
void SdlOutput::StartAudio() {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (audioStarted.load()) {
        return;
    }
    const SdlLibrary &sdl = SdlLibrary::System();
    sdl.SetMainReady();
    // Signals belong to the program, not to its sound player.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SilenceAlsa();
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        FailNoOutput("无法启动音频驱动", sdl.GetError());
    }
    audioStarted.store(true);
}

void SdlOutput::ReleaseThreadData() {
    // SDL keeps data for each thread that calls it, and frees it only for its own threads.
    if (audioStarted.load()) {
        SdlLibrary::System().TLSCleanup();
    }
}

SdlOutput::SdlOutput(PcmSource &source)
    : source_(source) {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(source.Rate());
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(source.Channels());
    wanted.samples = DeviceFrames;
    wanted.callback = &SdlOutput::Fill;
    wanted.userdata = this;
    // No changes allowed: a sound server takes the sound's own format, and SDL converts for a
    // device that does not.
    const SdlLibrary &sdl = SdlLibrary::System();
    device_ = sdl.OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        FailNoOutput("无法打开音频设备", sdl.GetError());
    }
}

SdlOutput::~SdlOutput() {
    SdlLibrary::System().CloseAudioDevice(device_); // waits for a running callback
}

void SdlOutput::Start() {
    fade_.store(Fade::None);
    SdlLibrary::System().PauseAudioDevice(device_, 0);
}

void SdlOutput::Lock() {
    SdlLibrary::System().LockAudioDevice(device_);
}

void SdlOutput::Unlock() {
    SdlLibrary::System().UnlockAudioDevice(device_);
}

// The callback fades the sound out in its next buffer; then the device is paused: from then on
// the position no longer moves and the device plays silence.
void SdlOutput::FadeOut() {
    fade_.store(Fade::Requested);
    // The callback comes once per buffer; a device that stalls is paused all the same.
    PollUntil([this] { return fade_.load() == Fade::Done; }, 2 * Draining());
    SdlLibrary::System().PauseAudioDevice(device_, 1); // waits for a running callback
}

// Its buffer, and as much again queued in a sound server.
std::chrono::milliseconds SdlOutput::Draining() const {
    return std::chrono::milliseconds(2 * DeviceFrames * 1000 / source_.Rate() + 1);
}

// Runs on SDL's audio thread with the device locked.
void SDLCALL SdlOutput::Fill(void *userdata, Uint8 *stream, int len) {
    SdlOutput &output = *static_cast<SdlOutput *>(userdata);
    PcmSource &source = output.source_;
    auto *const out = reinterpret_cast<std::int16_t *>(stream);
    const std::size_t capacity = static_cast<std::size_t>(len) / source.FrameBytes();
    std::size_t count = 0;
    switch (output.fade_.load()) {
    case Fade::None:
        count = source.Take(out, capacity).count;
        break;
    case Fade::Requested: {
        const std::size_t from = source.PlayFrame();
        count = source.FadeFrom(from, out, capacity);
        source.StopAt(from + count);
        output.fade_.store(Fade::Done);
        break;
    }
    case Fade::Done:
        break;
    }
    std::memset(stream + count * source.FrameBytes(), 0,
                static_cast<std::size_t>(len) - count * source.FrameBytes());
}

} // namespace sound
