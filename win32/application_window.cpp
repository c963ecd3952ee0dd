// SPDX-License-Identifier: MIT
#include "application_window.h"

#include "control_ids.h"
#include "form_window.h"
#include "message_boxes.h"

#include <algorithm>
#include <stdexcept>

namespace win32 {
namespace {

constexpr wchar_t ClassName[] = L"TApplication";
// The keyboard goes to a form once the activation that the button brought has been handled.
constexpr UINT ActivateFormMessage = WM_APP + 1;

// No caption and one transparent pixel: nothing of it is seen, only its button. (Wine does not
// activate a window of no size, and the button's activation is passed on to a form.) Without a
// caption a popup needs WS_EX_APPWINDOW for its button under Wine.
constexpr DWORD Style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ExStyle = WS_EX_APPWINDOW | WS_EX_LAYERED;

} // namespace

ApplicationWindow::ApplicationWindow(HINSTANCE instance, MessageBoxes &dialogs)
    : dialogs_(dialogs) {
    RegisterFormClass<ApplicationWindow>(instance, ClassName, nullptr, ClockIcon);
    window_ = CreateWindowExW(ExStyle, ClassName, ApplicationTitle, Style, 0, 0, 1, 1, nullptr,
                              nullptr, instance, this);
    if (!window_)
        throw std::runtime_error("the application window could not be created");
    SetLayeredWindowAttributes(window_, 0, 0, LWA_ALPHA);
}

ApplicationWindow::~ApplicationWindow() {
    if (IsWindow(window_))
        DestroyWindow(window_);
}

void ApplicationWindow::FormsChanged() {
    const bool formShown =
        std::any_of(forms_.begin(), forms_.end(), [](HWND form) { return IsWindowVisible(form); });
    const bool wanted = formShown || !hiddenByMinimise_.empty();
    if (wanted && !IsWindowVisible(window_))
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    else if (!wanted && IsWindowVisible(window_))
        ShowWindow(window_, SW_HIDE);
}

void ApplicationWindow::Forget(HWND form) {
    std::erase(hiddenByMinimise_, form);
    if (hiddenByMinimise_.empty() && IsIconic(window_))
        ShowWindow(window_, SW_HIDE);
}

bool ApplicationWindow::HiddenByMinimise(HWND form) const {
    return std::find(hiddenByMinimise_.begin(), hiddenByMinimise_.end(), form) !=
           hiddenByMinimise_.end();
}

// The shown forms are remembered first, so that the button stays while they are hidden.
void ApplicationWindow::Minimise() {
    if (IsIconic(window_))
        return;
    for (HWND form : forms_)
        if (IsWindowVisible(form))
            hiddenByMinimise_.push_back(form);
    ShowWindow(window_, SW_MINIMIZE);
    for (HWND form : hiddenByMinimise_)
        ShowWindow(form, SW_HIDE);
}

void ApplicationWindow::Restore() {
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    ShowFormsAgain();
}

// The last form brought back takes the keyboard, as ActivateForm() would choose it.
void ApplicationWindow::ShowFormsAgain() {
    std::vector<HWND> forms = std::exchange(hiddenByMinimise_, {});
    std::sort(forms.begin(), forms.end(), [this](HWND a, HWND b) {
        return std::find(forms_.begin(), forms_.end(), a) <
               std::find(forms_.begin(), forms_.end(), b);
    });
    for (HWND form : forms)
        ShowWindow(form, form == forms.back() ? SW_SHOW : SW_SHOWNA);
}

UINT ApplicationWindow::TrackMenu(HMENU menu, POINT at) {
    menuOpen_ = true;
    SetForegroundWindow(window_);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    // The menu's documented companion: it then closes at once on the next click elsewhere.
    PostMessageW(window_, WM_NULL, 0, 0);
    menuOpen_ = false;
    return chosen;
}

// The alert window when it is shown (the main window's activation would put it away),
// otherwise the main window.
void ApplicationWindow::ActivateForm() const {
    const auto shown = std::find_if(forms_.rbegin(), forms_.rend(),
                                    [](HWND form) { return IsWindowVisible(form); });
    if (shown != forms_.rend())
        SetActiveWindow(*shown);
}

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (wParam == SIZE_RESTORED && !hiddenByMinimise_.empty()) {
            ShowFormsAgain();
            PostMessageW(window_, ActivateFormMessage, 0, 0);
        }
        return 0;
    case WM_ACTIVATE: // not for the tray menu, which needs this window in the foreground
        if (LOWORD(wParam) != WA_INACTIVE && !menuOpen_)
            PostMessageW(window_, ActivateFormMessage, 0, 0);
        return 0;
    case ActivateFormMessage:
        ActivateForm();
        return 0;
    case WM_SYSCOMMAND: // the button's minimise and restore, and a window manager's under Wine
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            Minimise();
            return 0;
        }
        if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(window_)) {
            Restore(); // the forms come back with the WM_SIZE of the restore
            return 0;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CLOSE: // the button's Close: the main window's close
        if (!forms_.empty())
            PostMessageW(forms_.front(), WM_CLOSE, 0, 0);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace win32
