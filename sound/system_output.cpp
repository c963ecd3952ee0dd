// SPDX-License-Identifier: MIT
#include "sound/system_output.h"

#include "sound/sdl_output.h"
#ifdef __linux__
#include "sound/pulse_output.h"
#endif

#include <array>
#include <cstdlib>
#include <string_view>

namespace sound {
namespace {

// Opens one kind of output: nullptr when the system has none of that kind, and the next kind is
// tried. A kind that is there decides, with an output or by throwing why it cannot play.
using KindOpener = std::unique_ptr<AudioOutput> (*)(PcmSource &, OutputEvents &);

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

// Once a server has taken the connection, it decides: SDL's own driver for that server would
// wait for it without a time-out.
std::unique_ptr<AudioOutput> OpenServerStream(PcmSource &source, OutputEvents &events) {
    if (!ServerMayPlay()) {
        return nullptr;
    }
    try {
        return std::make_unique<PulseOutput>(source, events);
    } catch (const ENoSoundServer &) {
        return nullptr;
    }
}

// Tried before SDL's device, each where it is there.
constexpr std::array<KindOpener, 1> OutputsIfThere{&OpenServerStream};
#else
constexpr std::array<KindOpener, 0> OutputsIfThere{};
#endif

} // namespace

// SDL's device comes last: SDL has a driver on every system, and says why when it cannot play.
std::unique_ptr<AudioOutput> OpenSystemOutput(PcmSource &source, OutputEvents &events) {
    for (const KindOpener open : OutputsIfThere) {
        if (std::unique_ptr<AudioOutput> output = open(source, events)) {
            return output;
        }
    }
    SdlOutput::StartAudio();
    return std::make_unique<SdlOutput>(source);
}

void ReleaseOutputThreadData() {
    SdlOutput::ReleaseThreadData();
}

} // namespace sound
