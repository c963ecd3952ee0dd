// SPDX-License-Identifier: MIT
#include "alert_form.h"
#include "application_window.h"
#include "local_clock.h"
#include "main_form.h"
#include "message_boxes.h"
#include "single_instance.h"
#include "utf.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    win32::SingleInstance sessionProgram;
    if (!window_logic::RunsItsOwnProgram(
            sessionProgram.Claim(window_logic::RunningProgramAnswerWait)))
        return 0;
    win32::MessageBoxes dialogs;
    try {
        win32::LocalClock clock;
        win32::ApplicationWindow application(instance, dialogs);
        win32::TForm1 Form1(instance, application, dialogs, clock);
        // Created hidden; a reminder sound that cannot be opened is reported here, before the
        // main window shows.
        win32::TForm2 Form2(instance, application, Form1, dialogs);
        Form1.AttachAlertWindow(Form2);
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
