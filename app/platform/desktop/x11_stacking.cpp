// SPDX-License-Identifier: MIT
#include "platform/desktop/x11_stacking.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

#if QT_CONFIG(xcb)

namespace {

enum Atom {
    NetActiveWindow,
    NetRestackWindow,
    NetWmState,
    NetWmStateAbove,
    NetWmStateHidden,
    NetWmStateFullscreen,
    NetWmStateDemandsAttention,
    NetCurrentDesktop,
    NetWmDesktop,
    NetClientListStacking,
    NetWmWindowType,
    NetWmWindowTypeDock,
    NetWmWindowTypeDesktop,
    NetWmWindowTypeNotification,
    WmState,
    AtomCount
};

constexpr const char *AtomNames[] = {"_NET_ACTIVE_WINDOW",
                                     "_NET_RESTACK_WINDOW",
                                     "_NET_WM_STATE",
                                     "_NET_WM_STATE_ABOVE",
                                     "_NET_WM_STATE_HIDDEN",
                                     "_NET_WM_STATE_FULLSCREEN",
                                     "_NET_WM_STATE_DEMANDS_ATTENTION",
                                     "_NET_CURRENT_DESKTOP",
                                     "_NET_WM_DESKTOP",
                                     "_NET_CLIENT_LIST_STACKING",
                                     "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_DOCK",
                                     "_NET_WM_WINDOW_TYPE_DESKTOP",
                                     "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                                     "WM_STATE"};
static_assert(std::size(AtomNames) == AtomCount);

// Requests marked as coming from a pager or taskbar: window managers grant them without the
// focus-stealing checks they apply to programs.
constexpr std::uint32_t SourcePager = 2;
constexpr std::uint32_t StateRemove = 0;
constexpr std::uint32_t StateAdd = 1;
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;
// ICCCM WM_HINTS: the flags word comes first; the urgency flag asks the user's attention.
constexpr std::uint32_t UrgencyHint = 1U << 8;
constexpr std::uint32_t WmHintsLength = 9;

// Owns the reply of one xcb request.
template <typename Reply> struct ReplyPtr {
    Reply *reply = nullptr;
    ReplyPtr(Reply *r)
        : reply(r) {}
    ReplyPtr(const ReplyPtr &) = delete;
    ReplyPtr &operator=(const ReplyPtr &) = delete;
    ~ReplyPtr() { std::free(reply); }
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

using PropertyReply = ReplyPtr<xcb_get_property_reply_t>;

std::vector<std::uint32_t> Values(const PropertyReply &reply) {
    if (!reply || reply->format != 32)
        return {};
    const auto *first = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.reply));
    return {first, first + xcb_get_property_value_length(reply.reply) / 4};
}

bool Contains(const std::vector<std::uint32_t> &values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class X11Stacking final : public WindowStacking, public QAbstractNativeEventFilter {
public:
    explicit X11Stacking(xcb_connection_t *connection);
    ~X11Stacking() override;

    bool ProgramHasTheKeyboard() override { return !focusWithAnotherProgram(); }
    void BringToFront(QWidget &window, bool takeKeyboard) override;
    void KeepInFront(QWidget &window) override;

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    void internAtoms();
    void watchRootProperties();
    void requestFront(xcb_window_t window, bool activate);
    void show(QWidget &window, bool activate);
    bool focusWithAnotherProgram();
    bool fullscreenAndFocused(const KeepInFrontPolicy::Covers &covers);
    void askAttention(xcb_window_t window, bool ask);
    void sendToRoot(xcb_window_t window, Atom type, std::array<std::uint32_t, 5> data);
    xcb_get_property_cookie_t askProperty(xcb_window_t window, Atom property);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, Atom property);
    bool managed(xcb_window_t window);
    bool onCurrentDesktop(xcb_window_t window);
    KeepInFrontPolicy::Covers coversOf(xcb_window_t window);
    bool covers(xcb_get_property_cookie_t type, xcb_get_property_cookie_t state,
                xcb_get_property_cookie_t desktop, std::optional<std::uint32_t> currentDesktop);

    xcb_connection_t *connection_;
    xcb_window_t root_;
    std::array<xcb_atom_t, AtomCount> atoms_{};
    // The window shown but not yet managed: the requests are repeated once it is mapped.
    xcb_window_t awaitingMap_ = XCB_WINDOW_NONE;
    xcb_window_t kept_ = XCB_WINDOW_NONE;
    // Whether the window was brought to the front as the program's active window.
    bool activating_ = true;
    // Set when the stacking, the desktop or the kept window's state may have changed: only then
    // does the periodic check ask the X server anything.
    bool changed_ = true;
    KeepInFrontPolicy policy_;
};

X11Stacking::X11Stacking(xcb_connection_t *connection)
    : connection_(connection)
    , root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root) {
    internAtoms();
    watchRootProperties();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Stacking::~X11Stacking() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11Stacking::internAtoms() {
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (std::size_t i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, std::strlen(AtomNames[i]), AtomNames[i]);
    for (std::size_t i = 0; i < AtomCount; ++i) {
        const ReplyPtr reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
}

// The toolkit already listens to some of the root window's properties; the event mask is
// extended, not replaced.
void X11Stacking::watchRootProperties() {
    const ReplyPtr attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

void X11Stacking::sendToRoot(xcb_window_t window, Atom type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms_[type];
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

xcb_get_property_cookie_t X11Stacking::askProperty(xcb_window_t window, Atom property) {
    return xcb_get_property(connection_, 0, window, atoms_[property], XCB_ATOM_ANY, 0, 1024);
}

std::optional<std::uint32_t> X11Stacking::cardinal(xcb_window_t window, Atom property) {
    const auto values =
        Values(xcb_get_property_reply(connection_, askProperty(window, property), nullptr));
    if (values.empty())
        return std::nullopt;
    return values.front();
}

void X11Stacking::requestFront(xcb_window_t window, bool activate) {
    if (!onCurrentDesktop(window))
        sendToRoot(window, NetWmDesktop,
                   {*cardinal(root_, NetCurrentDesktop), SourcePager, 0, 0, 0});
    sendToRoot(window, NetWmState, {StateRemove, atoms_[NetWmStateHidden], 0, SourcePager, 0});
    sendToRoot(window, NetWmState, {StateAdd, atoms_[NetWmStateAbove], 0, SourcePager, 0});
    if (activate)
        sendToRoot(window, NetActiveWindow, {SourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    sendToRoot(window, NetRestackWindow,
               {SourcePager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
    // xfwm4 ignores the request above when another window of the "above" layer is over this
    // one, but honours a plain raise.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
}

// Another program's window has the keyboard: the user is busy there. With no window focused,
// or one of the program's own, the program is in front and may hand the keyboard on.
bool X11Stacking::focusWithAnotherProgram() {
    const auto active = cardinal(root_, NetActiveWindow);
    if (!active || *active == XCB_WINDOW_NONE)
        return false;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::none_of(windows.begin(), windows.end(), [&](const QWindow *own) {
        return own->handle() && own->winId() == *active;
    });
}

// A focused fullscreen window stays over every other one on some window managers however it
// is restacked: there the window is activated, as being seen matters more than the keyboard.
bool X11Stacking::fullscreenAndFocused(const KeepInFrontPolicy::Covers &covers) {
    const auto active = cardinal(root_, NetActiveWindow);
    if (!active || !Contains(covers, *active))
        return false;
    const auto states =
        Values(xcb_get_property_reply(connection_, askProperty(*active, NetWmState), nullptr));
    return Contains(states, atoms_[NetWmStateFullscreen]);
}

// Mapped with a user time of 0, a window is not given the focus by the window manager.
void X11Stacking::show(QWidget &window, bool activate) {
    window.winId(); // the native window, whose property the toolkit reads when it maps it
    window.windowHandle()->setProperty("_q_showWithoutActivating", !activate);
    window.show();
}

// The urgency hint (ICCCM) and the demands-attention state (EWMH): taskbars and window
// managers mark the window until the user turns to it.
void X11Stacking::askAttention(xcb_window_t window, bool ask) {
    const PropertyReply reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, XCB_ATOM_WM_HINTS,
                                                XCB_ATOM_WM_HINTS, 0, WmHintsLength),
                               nullptr));
    auto hints = Values(reply);
    hints.resize(WmHintsLength, 0);
    const std::uint32_t flags = ask ? hints[0] | UrgencyHint : hints[0] & ~UrgencyHint;
    if (flags != hints[0] || !reply || reply->type == XCB_ATOM_NONE) {
        hints[0] = flags;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, WmHintsLength, hints.data());
    }
    if (managed(window))
        sendToRoot(
            window, NetWmState,
            {ask ? StateAdd : StateRemove, atoms_[NetWmStateDemandsAttention], 0, SourcePager, 0});
    xcb_flush(connection_);
}

void X11Stacking::BringToFront(QWidget &window, bool takeKeyboard) {
    activating_ = takeKeyboard;
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (window.isHidden())
        show(window, activating_);
    window.raise();
    // The toolkit holds the activation back until a newly shown window is mapped.
    if (activating_)
        window.activateWindow();
    kept_ = static_cast<xcb_window_t>(window.winId());
    askAttention(kept_, !activating_);
    policy_.Reset();
    changed_ = true;
    // A window manager ignores requests about a window it does not manage yet.
    if (managed(kept_))
        requestFront(kept_, activating_);
    else
        awaitingMap_ = kept_;
}

void X11Stacking::KeepInFront(QWidget &window) {
    if (window.isMinimized()) {
        BringToFront(window, ProgramHasTheKeyboard());
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (id == awaitingMap_) {
        // Managed without a map event reaching us.
        if (managed(id)) {
            awaitingMap_ = XCB_WINDOW_NONE;
            requestFront(id, activating_);
        }
        return;
    }
    if (!(changed_ || policy_.AwaitingOutcome()))
        return;
    changed_ = false;
    // The user went to another desktop: the window follows.
    if (!onCurrentDesktop(id)) {
        requestFront(id, false);
        return;
    }
    const auto covers = coversOf(id);
    switch (policy_.Next(covers)) {
    case KeepInFrontPolicy::Step::Restack:
        requestFront(id, false);
        break;
    case KeepInFrontPolicy::Step::Activate:
        // The keyboard stays with the program the user is typing in.
        requestFront(id, !focusWithAnotherProgram() || fullscreenAndFocused(covers));
        break;
    case KeepInFrontPolicy::Step::Nothing:
        break;
    }
}

// The window manager marks the windows it manages, minimised or on another desktop included.
bool X11Stacking::managed(xcb_window_t window) {
    const PropertyReply reply(
        xcb_get_property_reply(connection_, askProperty(window, WmState), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

bool X11Stacking::onCurrentDesktop(xcb_window_t window) {
    const auto current = cardinal(root_, NetCurrentDesktop);
    const auto own = cardinal(window, NetWmDesktop);
    return !current || !own || *own == *current || *own == AllDesktops;
}

// The windows above this one that are seen on the current desktop: neither minimised nor on
// another desktop, nor panels and the like that window managers keep in front of everything.
KeepInFrontPolicy::Covers X11Stacking::coversOf(xcb_window_t window) {
    const auto currentDesktop = cardinal(root_, NetCurrentDesktop);
    const auto stacking = Values(
        xcb_get_property_reply(connection_, askProperty(root_, NetClientListStacking), nullptr));
    const auto self = std::find(stacking.begin(), stacking.end(), window);
    if (self == stacking.end())
        return {};
    const std::vector<std::uint32_t> above(self + 1, stacking.end());
    // All questions first, then all answers: one round trip however many windows there are.
    std::vector<std::array<xcb_get_property_cookie_t, 3>> cookies;
    for (const std::uint32_t other : above)
        cookies.push_back({askProperty(other, NetWmWindowType), askProperty(other, NetWmState),
                           askProperty(other, NetWmDesktop)});
    KeepInFrontPolicy::Covers result;
    for (std::size_t i = 0; i < above.size(); ++i)
        if (covers(cookies[i][0], cookies[i][1], cookies[i][2], currentDesktop))
            result.push_back(above[i]);
    std::sort(result.begin(), result.end());
    return result;
}

bool X11Stacking::covers(xcb_get_property_cookie_t type, xcb_get_property_cookie_t state,
                         xcb_get_property_cookie_t desktop,
                         std::optional<std::uint32_t> currentDesktop) {
    const auto types = Values(xcb_get_property_reply(connection_, type, nullptr));
    const auto states = Values(xcb_get_property_reply(connection_, state, nullptr));
    const auto desktops = Values(xcb_get_property_reply(connection_, desktop, nullptr));
    if (Contains(types, atoms_[NetWmWindowTypeDock]) ||
        Contains(types, atoms_[NetWmWindowTypeDesktop]) ||
        Contains(types, atoms_[NetWmWindowTypeNotification]))
        return false;
    if (Contains(states, atoms_[NetWmStateHidden]))
        return false;
    return desktops.empty() || !currentDesktop || desktops.front() == AllDesktops ||
           desktops.front() == *currentDesktop;
}

bool X11Stacking::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if ((property->window == root_ && (property->atom == atoms_[NetClientListStacking] ||
                                           property->atom == atoms_[NetCurrentDesktop])) ||
            (property->window == kept_ && property->atom == atoms_[NetWmState]))
            changed_ = true;
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (map->window == awaitingMap_) {
            awaitingMap_ = XCB_WINDOW_NONE;
            requestFront(map->window, activating_);
            if (!activating_)
                askAttention(map->window, true);
        }
        break;
    }
    case XCB_FOCUS_IN: {
        // The user turned to the window: it no longer asks for attention.
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        if (focus->event == kept_ && focus->mode == XCB_NOTIFY_MODE_NORMAL)
            askAttention(kept_, false);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace

#endif

std::unique_ptr<WindowStacking> MakeX11Stacking() {
#if QT_CONFIG(xcb)
    // The offscreen platform offers the X11 interface too, without a connection.
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        return std::make_unique<X11Stacking>(x11->connection());
#endif
    return nullptr;
}

} // namespace platform
