// SPDX-License-Identifier: MIT
// Loading SDL2 at run time: what a missing or wrong library says. (The system's SDL2 is loaded by
// every player test.)

#include "sound/media_player.h"
#include "sound/sdl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Library file names are those of Linux.
#ifdef __linux__
std::string LoadError(const char *fileName) {
    try {
        const sound::SdlLibrary library(fileName);
    } catch (const sound::EMCIDeviceError &error) {
        return error.what();
    }
    return "(loaded)";
}

TEST(SdlLibrary, ALibraryThatCannotServeSaysWhy) {
    // Missing: the loader's own reason follows the name.
    EXPECT_EQ(
        LoadError("libquorlin-missing.so.0").rfind("无法加载音频库 libquorlin-missing.so.0：", 0),
        0u)
        << LoadError("libquorlin-missing.so.0");
    // A real library that is not SDL2 (the decoder's) lacks the first function looked up.
    EXPECT_EQ(LoadError("libmpg123.so.0"), "音频库 libmpg123.so.0 缺少函数 SDL_SetMainReady");
}
#endif

} // namespace
