// SPDX-License-Identifier: MIT
#include "local_clock.h"
#include "main_form.h"
#include "message_boxes.h"
#include "utf.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    win32::MessageBoxes dialogs;
    try {
        win32::LocalClock clock;
        win32::TForm1 Form1(instance, dialogs, clock);
        Form1.ShowCentred();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // The dialog keys: Tab and Shift+Tab between the controls, Space and Enter on buttons.
            if (!IsDialogMessageW(Form1.Handle(), &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        return static_cast<int>(message.wParam);
    } catch (const std::exception &failure) {
        dialogs.ShowErrorReport(failure.what());
        return 1;
    }
}
