// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

// The rectangle that spans all monitors.
QRect DesktopRect();

// Where a window of the given outer size (frame included) goes to sit in the middle of the
// desktop: each half is a whole-number division of its own, and a window larger than the
// desktop keeps its left and top edges on the desktop's.
QPoint CentredOnDesktop(const QRect &desktop, const QSize &outerSize);

// Centres a window, frame included, at a place computed from its outer size. The toolkit learns
// a window's frame only once it is mapped: for a window not shown yet the window manager is asked
// beforehand; one that cannot say is asked to keep the centre of the client area as it adds the
// frame. When the window first becomes active, it is put back at its place if it is elsewhere.
class FramedPlacement : public QObject {
public:
    using Place = std::function<QPoint(const QSize &outerSize)>;

    FramedPlacement(QWidget &window, Place place);

    void Apply();
    // From now on the place is where the frame is now, for a window about to be hidden that is
    // to come back there. Window managers do not keep it: mapped again, a window goes where the
    // gravity it is mapped with puts it, and some put it back where its frame was at the unmap,
    // others where its client area was.
    void KeepWhereItIs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPoint placeFor(const QSize &outerSize) const;
    void moveWindow();
    void putBackIfElsewhere();

    QWidget &window_;
    Place place_;
    std::optional<QPoint> kept_;
    // The frame the window manager last announced for the window: once it is hidden, some take
    // the announcement back (kwin_x11) or empty it (openbox), and the toolkit may forget it.
    std::optional<QMargins> lastFrame_;
    bool putBackWhenActive_ = false;
};

} // namespace platform
