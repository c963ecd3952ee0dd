// SPDX-License-Identifier: MIT
#include "platform/desktop/window_stacking.h"

#ifdef QUORLIN_X11
#include "platform/desktop/x11_stacking.h"
#endif

#include <QWidget>

namespace platform {

KeepInFrontPolicy::Step KeepInFrontPolicy::Next(const Covers &covers) {
    if (covers.empty()) {
        Reset();
        return Step::Nothing;
    }
    // Whole vectors are compared, so the same windows in another order count as a new cover and
    // start again at Restack, even after GaveUp.
    if (stage_ == Stage::InFront || covers != coversAtFirstStep_) {
        coversAtFirstStep_ = covers;
        stage_ = Stage::Restacked;
        return Step::Restack;
    }
    // With covers staying at {7}, successive calls return Restack, Activate, then Nothing.
    if (stage_ == Stage::Restacked) {
        stage_ = Stage::Activated;
        return Step::Activate;
    }
    stage_ = Stage::GaveUp;
    return Step::Nothing;
}

void KeepInFrontPolicy::Reset() {
    stage_ = Stage::InFront;
    coversAtFirstStep_.clear();
}

namespace {

// Clears the minimised flag alone, so a maximised or fullscreen window keeps that state.
void UnMinimise(QWidget &window) {
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

// Without a window manager protocol to speak, the toolkit's own raise is all there is.
class PlainStacking final : public WindowStacking {
public:
    bool ProgramHasTheKeyboard() override {
        return true; // nothing tells otherwise
    }
    void BringToFront(QWidget &window, bool takeKeyboard) override {
        UnMinimise(window);
        window.show();
        window.raise();
        if (takeKeyboard)
            window.activateWindow();
    }
    void KeepInFront(QWidget &window) override {
        if (window.isMinimized()) {
            BringToFront(window, ProgramHasTheKeyboard());
            return;
        }
        window.raise();
    }
};

} // namespace

std::unique_ptr<WindowStacking> MakeWindowStacking() {
#ifdef QUORLIN_X11
    // A null result falls through to the plain adapter.
    if (auto x11 = MakeX11Stacking())
        return x11;
#endif
    return std::make_unique<PlainStacking>();
}

} // namespace platform
