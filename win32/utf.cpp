// SPDX-License-Identifier: MIT
#include "utf.h"

#include <windows.h>

namespace win32 {

// Both conversions call the Win32 converter twice: first without a buffer to learn the length,
// then to fill a string of exactly that size.
std::wstring Utf16(std::string_view text) {
    // The converter treats a length of zero as an error, so empty text returns early.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The explicit length keeps a terminator out of the count: L"é" is one unit and gives two
    // bytes.
    std::string narrow(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}

} // namespace win32
