// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The shared code speaks UTF-8, the Win32 API UTF-16.
std::wstring Utf16(std::string_view text);
std::string Utf8(std::wstring_view text);

} // namespace win32
