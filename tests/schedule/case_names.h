// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace case_names {

// A text as a parameterised case's name, which GoogleTest allows only letters, digits and '_':
// runs of letters and digits stay, every other character is named, so that texts that differ in
// one blank or sign get names that differ too. " -7" -> "space_minus_7", "七" -> "U4E03",
// "" -> "empty".
inline std::string Spelled(std::string_view text) {
    if (text.empty())
        return "empty";
    std::string name;
    const auto token = [&name](const std::string &part) {
        if (!name.empty())
            name += '_';
        name += part;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto isWordByte = [](unsigned char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        };
        if (isWordByte(byte)) {
            std::size_t end = at;
            while (end < text.size() && isWordByte(static_cast<unsigned char>(text[end])))
                ++end;
            token(std::string(text.substr(at, end - at)));
            at = end;
            continue;
        }
        switch (byte) {
        case ' ':
            token("space");
            break;
        case '\t':
            token("tab");
            break;
        case '\n':
            token("newline");
            break;
        case '+':
            token("plus");
            break;
        case '-':
            token("minus");
            break;
        case '$':
            token("dollar");
            break;
        case '.':
            token("dot");
            break;
        default: {
            // Any other character by its code point: a UTF-8 lead byte and what follows it.
            unsigned codePoint = byte;
            std::size_t length = 1;
            if (byte >= 0xC0) {
                length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                codePoint = byte & (0x3F >> (length - 1));
                for (std::size_t n = 1; n < length && at + n < text.size(); ++n)
                    codePoint =
                        (codePoint << 6) | (static_cast<unsigned char>(text[at + n]) & 0x3F);
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "U%04X", codePoint);
            token(hex);
            at += length;
            continue;
        }
        }
        ++at;
    }
    return name;
}

} // namespace case_names
