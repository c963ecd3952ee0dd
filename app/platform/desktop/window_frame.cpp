// SPDX-License-Identifier: MIT
#include "platform/desktop/window_frame.h"

#include <QWidget>
#include <QWindow>

#ifdef QUORLIN_X11
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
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
constexpr std::chrono::milliseconds BetweenLooks(1);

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

#else

bool ManagedByWindowManager(QWidget &) {
    return false;
}

std::optional<QMargins> FrameBeforeShowing(QWidget &) {
    return std::nullopt;
}

#endif

} // namespace platform
