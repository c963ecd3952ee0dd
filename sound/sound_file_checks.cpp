// SPDX-License-Identifier: MIT
#include "sound/sound_file_checks.h"

#include "sound/media_player.h"

#include <cstdint>
#include <fstream>
#include <system_error>

namespace sound {

// Tells apart the ways a sound file can be unusable before it is decoded: CheckSoundFile() asks
// the file system one question after another, and the first bad answer throws through
// FailOnSoundFile(), so later checks can rely on earlier ones.
std::string Utf8(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

void FailOnSoundFile(const char *what, const std::filesystem::path &path) {
    throw EMCIDeviceError(std::string(what) + "，提醒将改用系统铃声。(文件：" + Utf8(path) + ")");
}

void CheckSoundFile(const std::filesystem::path &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Asked before error is looked at: status() can set error for a missing file too, which would
    // then be reported as unreadable.
    if (status.type() == fs::file_type::not_found) {
        FailOnSoundFile("找不到提示音文件", path);
    }
    if (error) {
        FailOnSoundFile("无法读取提示音文件", path);
    }
    if (fs::is_directory(status)) {
        FailOnSoundFile("提示音文件的位置是一个文件夹，不是文件", path);
    }
    // A pipe or a device would never end, and the whole file is decoded up front.
    if (!fs::is_regular_file(status)) {
        FailOnSoundFile("提示音文件不是普通文件", path);
    }
    const std::uintmax_t size = fs::file_size(path, error);
    // Status and size can be had without read permission, so the file is opened as well.
    if (error || !std::ifstream(path, std::ios::binary)) {
        FailOnSoundFile("无法读取提示音文件", path);
    }
    if (size == 0) {
        FailOnSoundFile("提示音文件是空的", path);
    }
}

} // namespace sound
