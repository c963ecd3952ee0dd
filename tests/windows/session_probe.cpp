// SPDX-License-Identifier: MIT
// What Windows itself sends the running program, from inside its Wine prefix: the log-off's
// messages and a paste into its fields. The program's main window is found by its class, TForm1.
//   session_probe query-end      sends WM_QUERYENDSESSION to each of the program's top-level
//                                windows, as a log-off does; prints "agreed" when all said yes
//   session_probe end-session 0|1  sends WM_ENDSESSION with FALSE (another program refused the
//                                log-off) or TRUE (the session ends) to each of them
//   session_probe paste FIELD [type]  puts 100,000 characters and a second line on the
//                                clipboard, pastes them into the main window's field (Edit1,
//                                Edit2, Edit3 or LabeledEdit1) and prints the text's length;
//                                with "type" it then types one more character and prints the
//                                length again; the field is emptied at the end (under Wine
//                                every change of so long a text costs seconds)
//   session_probe count          prints how many main windows there are
#include "win32/control_ids.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT AnswerWait = 10000; // ms: a busy machine under Wine can be slow

HWND MainWindow() {
    for (int step = 0; step < 300; ++step) {
        if (const HWND form = FindWindowW(L"TForm1", nullptr))
            return form;
        Sleep(100);
    }
    return nullptr;
}

std::vector<HWND> TopLevelWindowsOf(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto &search = *reinterpret_cast<Search *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search.process)
                search.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ProgramWindows(HWND form) {
    DWORD process = 0;
    GetWindowThreadProcessId(form, &process);
    return TopLevelWindowsOf(process);
}

int QueryEnd(HWND form) {
    bool agreed = true;
    for (const HWND window : ProgramWindows(form)) {
        DWORD_PTR answer = FALSE;
        if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                 AnswerWait, &answer) ||
            !answer)
            agreed = false;
    }
    std::puts(agreed ? "agreed" : "refused");
    return 0;
}

// A window the end destroys is skipped: the program may end while the messages go out.
int EndSession(HWND form, bool ending) {
    for (const HWND window : ProgramWindows(form))
        if (IsWindow(window))
            SendMessageTimeoutW(window, WM_ENDSESSION, ending, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                AnswerWait, nullptr);
    std::puts("sent");
    return 0;
}

LRESULT Length(HWND field) {
    return SendMessageW(field, WM_GETTEXTLENGTH, 0, 0);
}

bool PutOnClipboard(const std::wstring &text) {
    // The clipboard needs an owner for its data: a message-only window of the probe's own.
    const HWND owner =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!owner || !data || !OpenClipboard(owner))
        return false;
    std::memcpy(GlobalLock(data), text.c_str(), bytes);
    GlobalUnlock(data);
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    CloseClipboard();
    return placed;
}

int Paste(HWND form, int id, bool typeAfter) {
    const HWND field = GetDlgItem(form, id);
    if (!field || !PutOnClipboard(std::wstring(100000, L'7') + L"\r\nsecond line")) {
        std::fputs("no such field, or no clipboard\n", stderr);
        return 1;
    }
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_PASTE, 0, 0);
    const LRESULT pasted = Length(field);
    std::printf("%ld", static_cast<long>(pasted));
    if (typeAfter) {
        SendMessageW(field, EM_SETSEL, pasted, pasted);
        SendMessageW(field, WM_CHAR, L'8', 0);
        std::printf(" %ld", static_cast<long>(Length(field)));
    }
    std::printf("\n");
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    return 0;
}

int Count() {
    int forms = 0;
    for (HWND form = FindWindowW(L"TForm1", nullptr); form;
         form = FindWindowExW(nullptr, form, L"TForm1", nullptr))
        ++forms;
    std::printf("%d\n", forms);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "count")
        return Count();
    const HWND form = MainWindow();
    if (!form) {
        std::fputs("no main window\n", stderr);
        return 1;
    }
    if (command == "query-end" && argc == 2)
        return QueryEnd(form);
    if (command == "end-session" && argc == 3)
        return EndSession(form, std::strcmp(argv[2], "1") == 0);
    if (command == "paste" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "type") == 0))) {
        const std::string field = argv[2];
        for (const auto &[name, id] : {std::pair{"Edit1", win32::Edit1},
                                       {"Edit2", win32::Edit2},
                                       {"Edit3", win32::Edit3},
                                       {"LabeledEdit1", win32::LabeledEdit1}})
            if (field == name)
                return Paste(form, id, argc == 4);
    }
    std::fputs("usage: session_probe query-end|end-session 0|1|paste FIELD [type]|count\n", stderr);
    return 2;
}
