// SPDX-License-Identifier: MIT
// The alert's sound as the Windows edition runs it (window_logic::AlertWindow on the MCI player,
// through winmm), without the windows: a console program that the checks under Wine drive.
// It shows the alert at once and ticks every 200 ms, and prints one line for each event, with
// the wall clock's milliseconds, which Wine takes from the host:
//   <ms> report <text>     the start-up report
//   <ms> bell              the bell rings
//   <ms> heard | silent    the player starts or stops saying that the chime is heard
//   <ms> hidden <position> a line "hide" on stdin hid the alert (the time it did); the sound's
//                          position after the stop
//   <ms> shown             a line "show" showed it again
//   <ms> notice <flags>    MCI's notice of a play's end
// Usage: chime_probe.exe SOUND.mp3 (ends at the end of stdin)
#include "win32/mci_player.h"
#include "win32/winmm_commands.h"
#include "window_logic/alert_window.h"
#include "window_logic/dialogs.h"

#include <windows.h>

#include <mmsystem.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

long long WallMilliseconds() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
                       now.dwLowDateTime; // 100 ns since 1601
    return static_cast<long long>(ticks / 10000 - 11644473600000ULL);
}

void Print(const std::string &event, long long at = WallMilliseconds()) {
    std::printf("%lld %s\n", at, event.c_str());
    std::fflush(stdout);
}

class PrintedReports final : public window_logic::Dialogs {
public:
    void ShowNotice(const std::string &) override {}
    void ShowErrorReport(const std::string &message) override { Print("report " + message); }
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    bool QuestionOpen() const override { return false; }
};

class ProbeWindow final : public window_logic::AlertWindowView {
public:
    bool IsShown() const override { return shown; }
    void KeepInFront() override {}
    void RingBell() override { Print("bell"); }
    bool shown = false;
};

win32::MciPlayer *noticed = nullptr;

// MCI's notices of a finished play, as the alert window passes them on.
LRESULT CALLBACK NoticeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MCINOTIFY && noticed) {
        Print("notice " + std::to_string(wParam));
        noticed->PlayNotified(static_cast<unsigned>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeNoticeWindow() {
    WNDCLASSW kind{};
    kind.lpfnWndProc = NoticeWindow;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"chime_probe_notices";
    RegisterClassW(&kind);
    return CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           kind.hInstance, nullptr);
}

// Waits until `until`, or a command, passing MCI's notices on meanwhile.
void WaitDispatching(ULONGLONG until, const std::atomic<int> &command) {
    while (GetTickCount64() < until && command == 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(1);
    }
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chime_probe SOUND.mp3\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY); // lines end in "\n" alone, as the script reads them
    win32::WinmmCommands mci;
    mci.NotifyTo(MakeNoticeWindow());
    win32::MciPlayer player(mci, GetTickCount64);
    noticed = &player;
    PrintedReports reports;
    ProbeWindow window;
    window_logic::AlertWindow alert(window, player, reports, GetTickCount64);
    alert.FormCreate(std::filesystem::path(argv[1]));

    std::atomic<int> command{0}; // 1 hide, 2 show, 3 end
    std::thread input([&command] {
        std::string line;
        while (std::getline(std::cin, line)) {
            command = line == "hide" ? 1 : line == "show" ? 2 : command.load();
            while (command != 0)
                Sleep(1);
        }
        command = 3;
    });

    window.shown = true;
    alert.FormShow();
    bool heard = false;
    for (ULONGLONG next = GetTickCount64();; next += 200) {
        WaitDispatching(next, command);
        const int asked = command.exchange(0);
        if (asked == 3)
            break;
        if (asked == 1) {
            const long long hidden = WallMilliseconds();
            window.shown = false; // the window's hide runs a tick at once
            alert.Timer1Timer();
            Print("hidden " + std::to_string(player.Position()), hidden);
            next = GetTickCount64();
        } else if (asked == 2) {
            window.shown = true;
            alert.FormShow();
            Print("shown");
            next = GetTickCount64();
        } else {
            alert.Timer1Timer();
        }
        if (player.Heard() != heard) {
            heard = !heard;
            Print(heard ? "heard" : "silent");
        }
    }
    input.join();
    return 0;
}
