// SPDX-License-Identifier: MIT
#include "sound/dynamic_library.h"

#include "sound/media_player.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sound {
namespace {

#ifdef _WIN32
void *Load(const char *fileName) {
    return reinterpret_cast<void *>(LoadLibraryA(fileName));
}

void *Lookup(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string LoadError() {
    return "Windows error " + std::to_string(GetLastError());
}
#else
void *Load(const char *fileName) {
    // RTLD_NOW binds the library's undefined symbols here, so an unresolvable one fails the load
    // and not a later call; RTLD_LOCAL keeps its own symbols from resolving references in
    // libraries loaded afterwards.
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void *Lookup(void *library, const char *name) {
    return dlsym(library, name);
}

std::string LoadError() {
    // Reading the error also clears it, so it is fetched once; null means none is pending.
    const char *error = dlerror();
    return error ? error : "unknown error";
}
#endif

} // namespace

DynamicLibrary::DynamicLibrary(const char *fileName)
    : handle_(Load(fileName))
    , fileName_(fileName) {
    // Throwing leaves no object behind, so Find() can rely on a non-null handle_.
    if (!handle_) {
        throw EMCIDeviceError("无法加载音频库 " + fileName_ + "：" + LoadError());
    }
}

void *DynamicLibrary::Find(const char *name) const {
    void *const function = Lookup(handle_, name);
    // The throw comes before Resolve() assigns, so the caller's pointer keeps its old value.
    if (!function) {
        throw EMCIDeviceError("音频库 " + fileName_ + " 缺少函数 " + name);
    }
    return function;
}

} // namespace sound
