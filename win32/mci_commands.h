// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace win32 {

// The Media Control Interface as command strings: what the reminder sound's player sends, and
// what a test fakes.
class MciCommands {
public:
    // Sends one command and waits until the device has carried it out (a play returns once it
    // has started). Returns MCI's error code, 0 on success; a query's answer goes to answer.
    virtual unsigned Send(const std::wstring &command, std::wstring *answer = nullptr) = 0;

    // The system's description of an error code, in UTF-8.
    virtual std::string ErrorText(unsigned code) const = 0;

protected:
    ~MciCommands() = default;
};

} // namespace win32
