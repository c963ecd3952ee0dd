// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace sound {

// Paths appear in messages as UTF-8 whatever the platform's native encoding.
std::string Utf8(const std::filesystem::path &path);

// Throws EMCIDeviceError saying what is wrong with the sound file and what an alert does instead,
// then the file for whoever can fix it, in ASCII brackets: the error report adds no full stop
// after them, which after the sentence's own or after the file's name would read as a stray one.
[[noreturn]] void FailOnSoundFile(const char *what, const std::filesystem::path &path);

// Throws as FailOnSoundFile() when the file is missing, unreadable, not a regular file or empty.
// The decoder reports every failure to open as the same error, and a person needs to know which
// one to fix, so the usual ones are told apart before decoding.
void CheckSoundFile(const std::filesystem::path &path);

} // namespace sound
