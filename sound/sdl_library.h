// SPDX-License-Identifier: MIT
#pragma once

// The program has its own main(); SDL must not replace it (matters on Windows).
#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace sound {

// The SDL2 functions the player calls, looked up in the SDL2 library at run time.
//
// The program does not link SDL2: the dynamic loader would then load it, and the thirty-odd
// libraries it links (sound servers, X11, Wayland, codecs), before main() on every start, which
// delayed the main window by about 4 ms. Loaded on the thread that decodes the reminder sound,
// they cost the start-up nothing.
struct SdlLibrary {
    // The system's SDL2, loaded on the first call (from any thread) and kept until the program
    // ends. Throws EMCIDeviceError, on this and every later call, when it cannot be loaded.
    static const SdlLibrary &System();

    // Loads the library fileName. Throws EMCIDeviceError, naming the library, when it cannot be
    // loaded or lacks a function. A loaded library is never unloaded: SDL's threads run its code.
    explicit SdlLibrary(const char *fileName);

    decltype(&SDL_SetMainReady) SetMainReady;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_TLSCleanup) TLSCleanup;
};

} // namespace sound
