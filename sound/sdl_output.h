// SPDX-License-Identifier: MIT
#pragma once

#include "sound/audio_output.h"
#include "sound/sdl_library.h"

#include <atomic>

namespace sound {

// An SDL2 audio device: ALSA without a sound server, and the other platforms' own outputs.
class SdlOutput final : public AudioOutput {
public:
    // Starts SDL's audio once for the whole run. Throws EMCIDeviceError when there is no
    // sound output at all.
    static void StartAudio();
    // Frees what SDL keeps for the calling thread, if SDL was started.
    static void ReleaseThreadData();

    // Opens a device for source, paused. Throws EMCIDeviceError when none can be opened.
    explicit SdlOutput(PcmSource &source);
    ~SdlOutput() override;

    SdlOutput(const SdlOutput &) = delete;
    SdlOutput &operator=(const SdlOutput &) = delete;

    void Start() override;
    void Lock() override;
    void Unlock() override;
    void PositionChanged() override {} // the callback takes frames all the time
    void FadeOut() override;
    std::chrono::milliseconds Draining() const override;

private:
    enum class Fade { None, Requested, Done };

    static void SDLCALL Fill(void *userdata, Uint8 *stream, int len);

    PcmSource &source_;
    // Shared with SDL's audio thread: the callback fades in its next buffer once requested.
    std::atomic<Fade> fade_{Fade::None};
    SDL_AudioDeviceID device_ = 0;
};

} // namespace sound
