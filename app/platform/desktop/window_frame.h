// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace platform {

// A window manager manages the window: it decides where the window may go and draws its frame.
bool ManagedByWindowManager(QWidget &window);

// The frame the window manager will draw around a window not shown yet, asked of it beforehand:
// the toolkit learns the frame only once the window is mapped, too late to place it by its outer
// size. Nothing where no window manager answers such a question.
std::optional<QMargins> FrameBeforeShowing(QWidget &window);

} // namespace platform
