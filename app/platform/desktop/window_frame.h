// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

namespace platform {

// A window manager manages the window: it decides where the window may go and draws its frame.
bool ManagedByWindowManager(QWidget &window);

// The frame the window manager will draw around a window not shown yet, asked of it beforehand:
// the toolkit learns the frame only once the window is mapped, too late to place it by its outer
// size. Nothing where no window manager answers such a question.
std::optional<QMargins> FrameBeforeShowing(QWidget &window);

// Has a window manager that cannot tell the frame beforehand put the frame's centre, when it
// maps the window next, where the centre of the client area was asked to be (ICCCM centre
// gravity): a window centred by its client area then maps centred, frame and all. Nothing where
// the window manager can tell the frame: openbox, for one, misplaces a window of centre gravity.
void KeepCentreAtNextMap(QWidget &window);

// Has the window manager put the frame's top-left corner at the given place when it maps the
// window next: the window is mapped there with north-west gravity (ICCCM), which every window
// manager reads as the frame's place, whether or not it can tell the frame beforehand. False off
// X11.
bool PlaceFrameAtNextMap(QWidget &window, const QPoint &frameTopLeft);

// Waits until the window manager has taken a window being minimised off the screen, a short
// while at most: some animate it, and some show a window mapped meanwhile before they hide this
// one, which would leave it in view over or beside that window for a moment. False when the
// window is still on the screen after that while: the window manager did not minimise it.
bool AwaitOffScreen(QWidget &window);

// The window manager lists a minimised state (_NET_WM_STATE_HIDDEN) among what it supports.
// True off X11, where the toolkit minimises through the platform's own means.
bool AnnouncesMinimisedState();

// Where the window's frame is, as the X server has it: the toolkit learns of the window
// manager's moves only later. Nothing off X11.
std::optional<QRect> FrameOnScreen(QWidget &window);

// The frame the window manager announces for a window (_NET_FRAME_EXTENTS), nothing where it
// announces none or an empty one.
std::optional<QMargins> FrameAnnounced(QWidget &window);

// Asks the window manager to move a window it manages, minimised ones included, so that the
// frame's top-left corner is at the given place, whatever the window's gravity (ICCCM): the
// toolkit would restore a minimised window that it moves.
void MoveFrameTo(QWidget &window, const QPoint &frameTopLeft);

} // namespace platform
