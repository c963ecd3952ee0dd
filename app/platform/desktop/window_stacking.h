// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace platform {

// Keeps one window in front of every other, stay-on-top and fullscreen windows included. A plain
// raise is not enough on X11: window managers keep a minimised window unmapped, keep other
// "above" windows and a focused fullscreen one over it, and honour only the EWMH requests.
class WindowStacking {
public:
    virtual ~WindowStacking() = default;

    // Whether the keyboard focus is with one of the program's windows, or with nobody.
    virtual bool ProgramHasTheKeyboard() = 0;

    // Shows or un-minimises the window and puts it on the current desktop in front of all others.
    // With takeKeyboard it becomes the program's active window; without, it asks for attention
    // instead and leaves the keyboard where it is. The caller decides from
    // ProgramHasTheKeyboard(), asked before anything of its own changed the focus.
    virtual void BringToFront(QWidget &window, bool takeKeyboard) = 0;

    // Puts the window back in front when something covers it or it has been minimised. Takes the
    // keyboard focus only when restacking alone does not bring it back, and from another program
    // only when that program's focused window is fullscreen.
    virtual void KeepInFront(QWidget &window) = 0;
};

// The adapter for the running platform: EWMH requests on X11, a plain raise elsewhere.
std::unique_ptr<WindowStacking> MakeWindowStacking();

// What the periodic check does about a window that should stay in front, decided from the
// windows that cover it now. Each new cover is answered with a restack; if the window is still
// covered at the next check, with one activation; after that the same cover is left alone, so a
// window the manager keeps in front regardless (a panel, say) does not take the focus from the
// user again and again.
class KeepInFrontPolicy {
public:
    enum class Step { Nothing, Restack, Activate };
    using Covers = std::vector<std::uint32_t>;

    Step Next(const Covers &covers);
    // True while the last step still waits for its outcome: the next check must look again
    // even when the window manager announced no change.
    bool AwaitingOutcome() const {
        return stage_ == Stage::Restacked || stage_ == Stage::Activated;
    }
    void Reset();

private:
    enum class Stage { InFront, Restacked, Activated, GaveUp };
    Stage stage_ = Stage::InFront;
    Covers coversAtFirstStep_;
};

} // namespace platform
