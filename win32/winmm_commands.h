// SPDX-License-Identifier: MIT
#pragma once

#include "mci_commands.h"

#include <windows.h>

namespace win32 {

// MCI through winmm. A command with the notify flag reports its end as MM_MCINOTIFY to the
// window given here.
class WinmmCommands final : public MciCommands {
public:
    void NotifyTo(HWND window) { notifyWindow_ = window; }

    unsigned Send(const std::wstring &command, std::wstring *answer = nullptr) override;
    std::string ErrorText(unsigned code) const override;
    std::string NoOutputReason() const override;

private:
    HWND notifyWindow_ = nullptr;
};

} // namespace win32
