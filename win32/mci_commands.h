// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace win32 {

// The Media Control Interface as command strings, and whether the system has an audio output:
// what the reminder sound's player asks, and what a test fakes.
class MciCommands {
public:
    // Sends one command and waits until the device has carried it out (a play returns once it
    // has started). Returns MCI's error code, 0 on success; a query's answer goes to answer.
    virtual unsigned Send(const std::wstring &command, std::wstring *answer = nullptr) = 0;

    // The system's description of an error code, in UTF-8.
    virtual std::string ErrorText(unsigned code) const = 0;

    // Why no audio output can play a sound now, in UTF-8; empty when one can. Asks the system
    // for its output devices without opening any.
    virtual std::string NoOutputReason() const = 0;

protected:
    ~MciCommands() = default;
};

} // namespace win32
