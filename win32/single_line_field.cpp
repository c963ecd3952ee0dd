// SPDX-License-Identifier: MIT
#include "single_line_field.h"

#include "window_logic/single_line.h"

#include <commctrl.h>

#include <string>

namespace win32 {
namespace {

// Lifts an edit control's length limit and subclasses it so that a paste keeps one line. PasteProc
// takes over WM_PASTE, reads the clipboard, cuts the text with window_logic::FirstLine and puts it
// in place of the selection; other messages go on to the control's own procedure.
constexpr UINT_PTR PasteSubclass = 0x5051;

// The clipboard's text, or nothing when it holds none or another program holds it open.
bool ClipboardText(HWND owner, std::u16string &text) {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner))
        return false;
    bool read = false;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(data))) {
            for (const wchar_t *c = chars; *c; ++c)
                text.push_back(static_cast<char16_t>(*c));
            GlobalUnlock(data);
            read = true;
        }
    }
    CloseClipboard();
    return read;
}

LRESULT CALLBACK PasteProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
    std::u16string pasted;
    // A read-only field, or a clipboard without readable text, falls through to the control's own
    // paste.
    if (message == WM_PASTE && (GetWindowLongW(field, GWL_STYLE) & ES_READONLY) == 0 &&
        ClipboardText(field, pasted)) {
        const std::u16string_view line = window_logic::FirstLine(pasted);
        const std::wstring kept(line.begin(), line.end());
        // TRUE lets the user undo the paste.
        SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kept.c_str()));
        return 0;
    }
    // The subclass has to go before the window does, and is found by the same procedure and id it
    // was set with.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(field, PasteProc, PasteSubclass);
    return DefSubclassProc(field, message, wParam, lParam);
}

} // namespace

void KeepOneLineOfAnyLength(HWND field) {
    SendMessageW(field, EM_SETLIMITTEXT, 0, 0); // 0: as much as the control can hold
    SetWindowSubclass(field, PasteProc, PasteSubclass, 0);
}

} // namespace win32
