// SPDX-License-Identifier: MIT
#include "sound/sdl_library.h"

#include "sound/dynamic_library.h"

namespace sound {
namespace {

// SDL2's file name in its stable ABI.
#if defined(_WIN32)
constexpr const char *SystemSdlFile = "SDL2.dll";
#elif defined(__APPLE__)
constexpr const char *SystemSdlFile = "libSDL2-2.0.0.dylib";
#else
constexpr const char *SystemSdlFile = "libSDL2-2.0.so.0";
#endif

} // namespace

// The function-local static makes the first call construct the object, with other threads waiting
// until that is done. If the constructor throws, the static stays unconstructed, so the next call
// tries to load the library again.
const SdlLibrary &SdlLibrary::System() {
    static const SdlLibrary library(SystemSdlFile);
    return library;
}

SdlLibrary::SdlLibrary(const char *fileName) {
    // This handle object is gone when the constructor returns, while the function pointers stay in
    // use: destroying a DynamicLibrary must leave the library loaded.
    const DynamicLibrary library(fileName);
    library.Resolve(SetMainReady, "SDL_SetMainReady");
    library.Resolve(SetHint, "SDL_SetHint");
    library.Resolve(InitSubSystem, "SDL_InitSubSystem");
    library.Resolve(GetError, "SDL_GetError");
    library.Resolve(OpenAudioDevice, "SDL_OpenAudioDevice");
    library.Resolve(CloseAudioDevice, "SDL_CloseAudioDevice");
    library.Resolve(PauseAudioDevice, "SDL_PauseAudioDevice");
    library.Resolve(LockAudioDevice, "SDL_LockAudioDevice");
    library.Resolve(UnlockAudioDevice, "SDL_UnlockAudioDevice");
    library.Resolve(TLSCleanup, "SDL_TLSCleanup");
}

} // namespace sound
