// SPDX-License-Identifier: MIT
#include "winmm_commands.h"

#include "utf.h"

#include <mmsystem.h>

namespace win32 {

// Commands and error codes go through winmm into fixed stack buffers, whose text is then copied
// out for the caller.
unsigned WinmmCommands::Send(const std::wstring &command, std::wstring *answer) {
    // Zeroed, so a command that writes no answer yields an empty string.
    wchar_t text[128] = {};
    const MCIERROR error =
        mciSendStringW(command.c_str(), text, static_cast<UINT>(std::size(text)), notifyWindow_);
    if (answer)
        *answer = text;
    return static_cast<unsigned>(error);
}

std::string WinmmCommands::ErrorText(unsigned code) const {
    wchar_t text[256] = {};
    // A code without a description still gives a message that carries its number.
    if (!mciGetErrorStringW(code, text, static_cast<UINT>(std::size(text))) || !text[0])
        return "Unknown error code " + std::to_string(code);
    return Utf8(text);
}

// Counting the devices loads the system's audio driver (under Wine with the sound server's client
// library: some 4.5 MiB, and 0.15 s while it probes the server), not the decoders and filters
// that an opened MPEG device loads (some 20 MiB).
std::string WinmmCommands::NoOutputReason() const {
    if (waveOutGetNumDevs() > 0)
        return {};
    wchar_t text[MAXERRORLENGTH] = {};
    waveOutGetErrorTextW(MMSYSERR_NODRIVER, text, MAXERRORLENGTH);
    return Utf8(text);
}

} // namespace win32
