// SPDX-License-Identifier: MIT
#pragma once

#include "window_logic/handler_guard.h"

#include <windows.h>

namespace win32 {

// The window procedure of a form class: the form a window was created for (CreateWindowExW's
// last argument) handles the window's messages in HandleMessage. A failure in a handler comes up
// as the program's error report; no exception may unwind through the system's message dispatch.
// A form befriends it for its window_, dialogs_ and HandleMessage.
template <typename Form>
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        auto *form = static_cast<Form *>(creation->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    window_logic::RunHandler(form->dialogs_,
                             [&] { result = form->HandleMessage(message, wParam, lParam); });
    return result;
}

// Registers the window class of a form: its window procedure, the clock icon, the arrow cursor
// and the background brush.
template <typename Form>
void RegisterFormClass(HINSTANCE instance, const wchar_t *className, HBRUSH background, WORD icon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormWindowProc<Form>;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(icon));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

} // namespace win32
