// SPDX-License-Identifier: MIT
#include "sound/sdl_library.h"

#include "sound/media_player.h"

#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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

#ifdef _WIN32
using Handle = HMODULE;

Handle Load(const char *fileName) {
    return LoadLibraryA(fileName);
}

void *Find(Handle library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(library, name));
}

void Unload(Handle library) {
    FreeLibrary(library);
}

std::string LoadError() {
    return "Windows error " + std::to_string(GetLastError());
}
#else
using Handle = void *;

Handle Load(const char *fileName) {
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void *Find(Handle library, const char *name) {
    return dlsym(library, name);
}

void Unload(Handle library) {
    dlclose(library);
}

std::string LoadError() {
    const char *error = dlerror();
    return error ? error : "unknown error";
}
#endif

class Resolver {
public:
    Resolver(Handle library, const char *fileName)
        : library_(library)
        , fileName_(fileName) {}

    template <typename Function> void operator()(Function &function, const char *name) const {
        function = reinterpret_cast<Function>(Find(library_, name));
        if (!function) {
            Unload(library_);
            throw EMCIDeviceError("音频库 " + fileName_ + " 缺少函数 " + name);
        }
    }

private:
    Handle library_;
    std::string fileName_;
};

} // namespace

const SdlLibrary &SdlLibrary::System() {
    static const SdlLibrary library(SystemSdlFile);
    return library;
}

SdlLibrary::SdlLibrary(const char *fileName) {
    const Handle library = Load(fileName);
    if (!library) {
        throw EMCIDeviceError("无法加载音频库 " + std::string(fileName) + "：" + LoadError());
    }
    const Resolver resolve(library, fileName);
    resolve(SetMainReady, "SDL_SetMainReady");
    resolve(SetHint, "SDL_SetHint");
    resolve(InitSubSystem, "SDL_InitSubSystem");
    resolve(GetError, "SDL_GetError");
    resolve(OpenAudioDevice, "SDL_OpenAudioDevice");
    resolve(CloseAudioDevice, "SDL_CloseAudioDevice");
    resolve(PauseAudioDevice, "SDL_PauseAudioDevice");
    resolve(LockAudioDevice, "SDL_LockAudioDevice");
    resolve(UnlockAudioDevice, "SDL_UnlockAudioDevice");
    resolve(TLSCleanup, "SDL_TLSCleanup");
}

} // namespace sound
