// SPDX-License-Identifier: MIT
#include "platform/desktop/window_frame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#ifdef QUORLIN_X11
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#endif

namespace platform {

#if defined(QUORLIN_X11) && QT_CONFIG(xcb)

namespace {

// The window manager answers within a few milliseconds; one that has not after this many
// looks is taken as not answering. Counted, not timed: the program's clock may be a test's.
constexpr int FrameAnswerLooks = 200;
// Minimise animations of the window managers tried last up to some 150 ms.
constexpr int OffScreenLooks = 500;
constexpr std::chrono::milliseconds BetweenLooks(1);
// ICCCM WM_SIZE_HINTS: the flags that say the position and the window gravity are given, and
// where the gravity stands among the property's 18 values (the position is the 2nd and 3rd).
constexpr std::uint32_t UserPositionFlag = 1U << 0;
constexpr std::uint32_t WinGravityFlag = 1U << 9;
constexpr int SizeHintsValues = 18;
constexpr int GravityValue = 17;

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

xcb_connection_t *Connection() {
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Intern(xcb_connection_t *connection, const char *name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

PropertyReply Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                       xcb_atom_t type) {
    return PropertyReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
}

xcb_window_t Root(xcb_connection_t *connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

bool WindowManagerSupports(xcb_connection_t *connection, xcb_atom_t hint) {
    const auto reply =
        Property(connection, Root(connection), Intern(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!reply || reply->format != 32)
        return false;
    const auto *first = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const auto *last = first + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(first, last, hint) != last;
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<QMargins> FrameExtents(xcb_connection_t *connection, xcb_window_t window,
                                     xcb_atom_t extents) {
    const auto reply = Property(connection, window, extents, XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *value = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]),
                    static_cast<int>(value[1]), static_cast<int>(value[3]));
}

// The frame the window manager announces for a window, none where it has not.
QMargins AnnouncedFrame(xcb_connection_t *connection, xcb_window_t window) {
    return FrameExtents(connection, window, Intern(connection, "_NET_FRAME_EXTENTS"))
        .value_or(QMargins());
}

void RequestFrameExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t request) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = request;
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// The window on the root window that holds this one: the window manager's frame.
xcb_window_t TopLevelOf(xcb_connection_t *connection, xcb_window_t window) {
    for (;;) {
        const std::unique_ptr<xcb_query_tree_reply_t, FreeReply> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

// The window gravity in WM_NORMAL_HINTS; north-west where none is given (ICCCM).
std::uint32_t Gravity(xcb_connection_t *connection, xcb_window_t window) {
    const auto hints =
        Property(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (!hints || hints->format != 32 ||
        xcb_get_property_value_length(hints.get()) < SizeHintsValues * 4)
        return XCB_GRAVITY_NORTH_WEST;
    const auto *value = static_cast<const std::uint32_t *>(xcb_get_property_value(hints.get()));
    return (value[0] & WinGravityFlag) ? value[GravityValue]
                                       : std::uint32_t{XCB_GRAVITY_NORTH_WEST};
}

constexpr const char *CentreAtMapName = "quorlin-centre-at-map";
constexpr const char *PlaceAtMapName = "quorlin-place-at-map";

// Gravity values (ICCCM) a window is mapped with: centre, or north-west from a given place.
struct AtMap {
    std::uint32_t gravity;
    std::optional<QPoint> frameTopLeft;
};

// Sets the gravity in WM_NORMAL_HINTS, keeping the rest of the hints, with the position given
// by the user where a place is given.
void SetGravity(xcb_connection_t *connection, xcb_window_t window, const AtMap &atMap) {
    std::array<std::uint32_t, SizeHintsValues> values{};
    const auto hints =
        Property(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (hints && hints->format == 32) {
        const auto count = std::min<std::size_t>(
            values.size(),
            static_cast<std::size_t>(xcb_get_property_value_length(hints.get())) / 4);
        const auto *value = static_cast<const std::uint32_t *>(xcb_get_property_value(hints.get()));
        std::copy_n(value, count, values.begin());
    }
    values[0] |= WinGravityFlag;
    values[GravityValue] = atMap.gravity;
    if (atMap.frameTopLeft) {
        values[0] |= UserPositionFlag;
        values[1] = static_cast<std::uint32_t>(atMap.frameTopLeft->x());
        values[2] = static_cast<std::uint32_t>(atMap.frameTopLeft->y());
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, values.size(), values.data());
}

// The toolkit writes the window's gravity into WM_NORMAL_HINTS as it maps the window, with no
// moment between the two: the server is held from just before the map until the gravity is
// written over, so that the window manager, which reads the hints once it has the map request,
// reads this gravity. The toolkit sends Show before the map and ShowToParent after it. A place
// is asked for before the map, in the toolkit's stead: what the toolkit believes of the window's
// place can be stale once it was hidden, and the move it then makes, or leaves out, is wrong.
class GravityAtMap final : public QObject {
public:
    GravityAtMap(QWidget &window, const char *name, AtMap atMap)
        : QObject(&window)
        , window_(window)
        , atMap_(atMap) {
        setObjectName(QLatin1String(name));
        window_.installEventFilter(this);
    }

    void SetPlace(const QPoint &frameTopLeft) { atMap_.frameTopLeft = frameTopLeft; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &window_ || event->spontaneous())
            return false;
        xcb_connection_t *connection = Connection();
        const auto id = static_cast<xcb_window_t>(window_.winId());
        if (event->type() == QEvent::Show) {
            xcb_grab_server(connection);
            serverHeld_ = true;
            if (atMap_.frameTopLeft) {
                const std::array<std::uint32_t, 2> position{
                    static_cast<std::uint32_t>(atMap_.frameTopLeft->x()),
                    static_cast<std::uint32_t>(atMap_.frameTopLeft->y())};
                xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                                     position.data());
            }
        } else if (event->type() == QEvent::ShowToParent && serverHeld_) {
            SetGravity(connection, id, atMap_);
            xcb_ungrab_server(connection);
            xcb_flush(connection);
            serverHeld_ = false;
            // Done with at once: deleted later only, it would write its gravity at the next
            // showing too, where that comes before the event loop has run.
            window_.removeEventFilter(this);
            setObjectName(QString());
            deleteLater();
        }
        return false;
    }

private:
    QWidget &window_;
    AtMap atMap_;
    bool serverHeld_ = false;
};

} // namespace

bool ManagedByWindowManager(QWidget &window) {
    xcb_connection_t *connection = Connection();
    if (!connection || !window.windowHandle() || !window.windowHandle()->handle())
        return false;
    // ICCCM: the window manager sets WM_STATE on every window it manages, minimised ones too.
    const xcb_atom_t wmState = Intern(connection, "WM_STATE");
    const auto reply =
        Property(connection, static_cast<xcb_window_t>(window.winId()), wmState, XCB_ATOM_ANY);
    return reply && reply->type != XCB_ATOM_NONE;
}

std::optional<QMargins> FrameBeforeShowing(QWidget &window) {
    xcb_connection_t *connection = Connection();
    if (!connection)
        return std::nullopt;
    const xcb_atom_t request = Intern(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!WindowManagerSupports(connection, request))
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = Intern(connection, "_NET_FRAME_EXTENTS");
    if (auto known = FrameExtents(connection, id, extents))
        return known;
    RequestFrameExtents(connection, id, request);
    for (int look = 0; look < FrameAnswerLooks; ++look) {
        if (auto answer = FrameExtents(connection, id, extents))
            return answer;
        std::this_thread::sleep_for(BetweenLooks);
    }
    return std::nullopt;
}

bool AwaitOffScreen(QWidget &window) {
    xcb_connection_t *connection = Connection();
    if (!connection)
        return true;
    // The frame, not the client area: openbox takes the client area away at once and then
    // shrinks the frame's title bar on the screen.
    const auto id = TopLevelOf(connection, static_cast<xcb_window_t>(window.winId()));
    xcb_flush(connection);
    for (int look = 0; look < OffScreenLooks; ++look) {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id),
                                            nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return true;
        std::this_thread::sleep_for(BetweenLooks);
    }
    return false;
}

bool AnnouncesMinimisedState() {
    xcb_connection_t *connection = Connection();
    return !connection ||
           WindowManagerSupports(connection, Intern(connection, "_NET_WM_STATE_HIDDEN"));
}

std::optional<QRect> FrameOnScreen(QWidget &window) {
    xcb_connection_t *connection = Connection();
    if (!connection || !window.windowHandle() || !window.windowHandle()->handle())
        return std::nullopt;
    // The client area grown by the frame the window manager announces: the window it frames
    // the client area with can be larger, by borders it does not draw (metacity).
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    const std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, Root(connection), 0, 0),
            nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    const QMargins frame = AnnouncedFrame(connection, id);
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)
        .marginsAdded(frame);
}

std::optional<QMargins> FrameAnnounced(QWidget &window) {
    xcb_connection_t *connection = Connection();
    if (!connection || !window.windowHandle() || !window.windowHandle()->handle())
        return std::nullopt;
    const QMargins frame = AnnouncedFrame(connection, static_cast<xcb_window_t>(window.winId()));
    return frame.isNull() ? std::nullopt : std::optional<QMargins>(frame);
}

void MoveFrameTo(QWidget &window, const QPoint &frameTopLeft) {
    xcb_connection_t *connection = Connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const QMargins frame = AnnouncedFrame(connection, id);
    // The window manager reads the requested place by the window's gravity (ICCCM): as the
    // frame's corner by default, as the client area's when static, and as the place of a
    // client area whose centre the frame's centre is to be at when centred.
    QPoint place = frameTopLeft;
    switch (Gravity(connection, id)) {
    case XCB_GRAVITY_STATIC:
        place += QPoint(frame.left(), frame.top());
        break;
    case XCB_GRAVITY_CENTER:
        // Half a frame of odd size is rounded up: kwin_x11 rounds the frame's place down, and
        // with half rounded down the frame moved by a pixel where it already stood (a put-back
        // that read the window before kwin had placed it).
        place +=
            QPoint((frame.left() + frame.right() + 1) / 2, (frame.top() + frame.bottom() + 1) / 2);
        break;
    default:
        break;
    }
    const std::array<std::uint32_t, 2> position{static_cast<std::uint32_t>(place.x()),
                                                static_cast<std::uint32_t>(place.y())};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         position.data());
    xcb_flush(connection);
}

void KeepCentreAtNextMap(QWidget &window) {
    xcb_connection_t *connection = Connection();
    if (!connection || window.findChild<QObject *>(CentreAtMapName, Qt::FindDirectChildrenOnly) ||
        WindowManagerSupports(connection, Intern(connection, "_NET_REQUEST_FRAME_EXTENTS")))
        return;
    window.winId(); // the native window, whose hints are to be written
    new GravityAtMap(window, CentreAtMapName, {XCB_GRAVITY_CENTER, std::nullopt});
}

bool PlaceFrameAtNextMap(QWidget &window, const QPoint &frameTopLeft) {
    if (!Connection())
        return false;
    if (auto *pending =
            window.findChild<GravityAtMap *>(PlaceAtMapName, Qt::FindDirectChildrenOnly)) {
        pending->SetPlace(frameTopLeft);
        return true;
    }
    window.winId();
    new GravityAtMap(window, PlaceAtMapName, {XCB_GRAVITY_NORTH_WEST, frameTopLeft});
    return true;
}

#else

bool ManagedByWindowManager(QWidget &) {
    return false;
}

std::optional<QMargins> FrameBeforeShowing(QWidget &) {
    return std::nullopt;
}

bool AwaitOffScreen(QWidget &) {
    return true;
}

bool AnnouncesMinimisedState() {
    return true;
}

std::optional<QRect> FrameOnScreen(QWidget &) {
    return std::nullopt;
}

std::optional<QMargins> FrameAnnounced(QWidget &) {
    return std::nullopt;
}

void MoveFrameTo(QWidget &, const QPoint &) {}

void KeepCentreAtNextMap(QWidget &) {}

bool PlaceFrameAtNextMap(QWidget &, const QPoint &) {
    return false;
}

#endif

} // namespace platform
