// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <vector>

namespace win32 {

class MessageBoxes;

// The program's one taskbar button, labelled with the application title: a window of no size
// that owns both forms, so that neither has a button of its own. The button is there while a
// form is shown (or the program is minimised) and gone while both are hidden. Minimising takes
// every shown form off the screen, and the button's restore brings them back; the button's Close
// closes the main window.
class ApplicationWindow {
public:
    ApplicationWindow(HINSTANCE instance, MessageBoxes &dialogs);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow &) = delete;
    ApplicationWindow &operator=(const ApplicationWindow &) = delete;

    HWND Handle() const { return window_; }

    // The forms it owns, the main one first; the first shown one of the others takes the
    // keyboard when the button activates the program.
    void AddForm(HWND form) { forms_.push_back(form); }

    // A form was shown or hidden: the button comes or goes with them.
    void FormsChanged();

    // A form closed while minimised stays hidden at the restore.
    void Forget(HWND form);

    // Taken off the screen by a minimise, the form still counts as shown.
    bool HiddenByMinimise(HWND form) const;

    void Minimise();
    void Restore();

    // Opens the tray menu at the point and returns the chosen item's id, or 0. The menu belongs
    // to this window: it is made the foreground window, as a menu needs to close on a click
    // elsewhere, and no form is activated for it (the main window's activation would put the
    // alert away).
    UINT TrackMenu(HMENU menu, POINT at);

private:
    template <typename Form> friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ShowFormsAgain();
    void ActivateForm() const;

    MessageBoxes &dialogs_;
    HWND window_ = nullptr;
    std::vector<HWND> forms_;
    std::vector<HWND> hiddenByMinimise_;
    bool menuOpen_ = false;
};

} // namespace win32
