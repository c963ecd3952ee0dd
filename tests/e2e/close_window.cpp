// SPDX-License-Identifier: MIT
// Asks an X client to close one of its windows, as a window manager does when its user clicks
// the frame's close button (ICCCM WM_DELETE_WINDOW), for window managers whose close button the
// checks cannot reach: the X server of a headless compositor takes no pointer input.
//
// Usage: close_window WINDOW_ID (decimal or 0x-hexadecimal)
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};

xcb_atom_t Intern(xcb_connection_t *connection, const char *name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fputs("usage: close_window WINDOW_ID\n", stderr);
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("close_window: cannot reach the X display\n", stderr);
        xcb_disconnect(connection);
        return 1;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    event.type = Intern(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Intern(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&event));
    const std::unique_ptr<xcb_generic_error_t, FreeReply> error(
        xcb_request_check(connection, sent));
    xcb_disconnect(connection);
    if (error) {
        std::fprintf(stderr, "close_window: no window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
