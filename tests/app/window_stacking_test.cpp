// SPDX-License-Identifier: MIT
// The X11 desktop adapters (stacking, out of sight, placement by the frame) against a real
// window manager: run inside a private X session (x11_session.sh starts Xvfb and openbox).
#include "platform/desktop/out_of_sight.h"
#include "platform/desktop/placement.h"
#include "platform/desktop/window_frame.h"
#include "platform/desktop/window_stacking.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

xcb_connection_t *Connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

xcb_atom_t AtomNamed(const char *name) {
    auto *reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> Property(xcb_window_t window, const char *name) {
    auto *reply = xcb_get_property_reply(
        Connection(),
        xcb_get_property(Connection(), 0, window, AtomNamed(name), XCB_ATOM_ANY, 0, 1024), nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto *first = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        values.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t Id(const QWidget &window) {
    return static_cast<xcb_window_t>(window.winId());
}

// True when `upper` is above `lower` in the window manager's stacking order.
bool Above(xcb_window_t upper, xcb_window_t lower) {
    const auto stacking = Property(Root(), "_NET_CLIENT_LIST_STACKING");
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto low = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && low != stacking.end() && up > low;
}

// The ICCCM urgency hint: flag 256 of WM_HINTS.
bool Urgent(xcb_window_t window) {
    const auto hints = Property(window, "WM_HINTS");
    return !hints.empty() && (hints.front() & (1U << 8)) != 0;
}

bool Active(xcb_window_t window) {
    const auto active = Property(Root(), "_NET_ACTIVE_WINDOW");
    return !active.empty() && active.front() == window;
}

void SendToRoot(xcb_connection_t *connection, xcb_window_t window, const char *type,
                std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = AtomNamed(type);
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(connection, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// A stay-on-top window of another program: its own connection, so the window manager does not
// count it in our application's group.
class OtherProgramsWindow {
public:
    OtherProgramsWindow()
        : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 150, 150, 500,
                          200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t above = AtomNamed("_NET_WM_STATE_ABOVE");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, AtomNamed("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, 1, &above);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~OtherProgramsWindow() { xcb_disconnect(connection_); }
    OtherProgramsWindow(const OtherProgramsWindow &) = delete;
    OtherProgramsWindow &operator=(const OtherProgramsWindow &) = delete;

    xcb_window_t Id() const { return window_; }
    void Activate() { SendToRoot(connection_, window_, "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0}); }

private:
    xcb_connection_t *connection_;
    xcb_window_t window_;
};

std::unique_ptr<QWidget> StayOnTopWindow(const QString &title, const QRect &geometry) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(title);
    window->setGeometry(geometry);
    return window;
}

// Runs the periodic check every 200 ms, as the alert window does, until `done` holds.
template <typename Done>
bool TickUntil(platform::WindowStacking &stacking, QWidget &window, Done done) {
    for (int tick = 0; tick < 15; ++tick) {
        stacking.KeepInFront(window);
        QTest::qWait(200);
        if (done())
            return true;
    }
    return false;
}

} // namespace

class WindowStackingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void restackPutsTheWindowOverAnotherStayOnTopWindowWithoutTheFocus();
    void minimisedWindowComesBackAtTheTick();
    void shownWithoutTheFocusWhileAnotherProgramHasIt();
    void shownActiveWhileTheProgramHasTheFocus();
    void broughtToFrontOnTheCurrentDesktop();
    void mapsCentredWithItsFrame();
    void putBackWhenActiveIfTheWindowManagerMovedIt();
    void comesBackWhereItWasHidden();
    void outOfSightMinimisesAndComesBackInTheMiddle();

private:
    std::unique_ptr<platform::WindowStacking> stacking;
    std::unique_ptr<QWidget> kept;
};

void WindowStackingTest::init() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    stacking = platform::MakeWindowStacking();
    kept = StayOnTopWindow(QStringLiteral("kept"), {200, 200, 400, 100});
    kept->show();
    stacking->BringToFront(*kept, stacking->ProgramHasTheKeyboard());
    QVERIFY(QTest::qWaitForWindowExposed(kept.get()));
    QTRY_VERIFY(Active(Id(*kept)));
}

void WindowStackingTest::cleanup() {
    kept.reset();
    stacking.reset();
}

void WindowStackingTest::restackPutsTheWindowOverAnotherStayOnTopWindowWithoutTheFocus() {
    OtherProgramsWindow cover;
    QTRY_VERIFY(!Property(cover.Id(), "WM_STATE").empty());
    cover.Activate();
    QTRY_VERIFY(Above(cover.Id(), Id(*kept)) && Active(cover.Id()));

    QVERIFY(TickUntil(*stacking, *kept, [&] { return Above(Id(*kept), cover.Id()); }));
    QVERIFY(Active(cover.Id()));
    // Nothing changed since: the ticks leave the focus where it is.
    for (int tick = 0; tick < 3; ++tick) {
        stacking->KeepInFront(*kept);
        QTest::qWait(200);
    }
    QVERIFY(Active(cover.Id()));
    QVERIFY(Above(Id(*kept), cover.Id()));
}

void WindowStackingTest::minimisedWindowComesBackAtTheTick() {
    kept->showMinimized();
    QTRY_VERIFY(!kept->windowHandle()->isExposed());
    QVERIFY(TickUntil(*stacking, *kept,
                      [&] { return !kept->isMinimized() && kept->windowHandle()->isExposed(); }));
}

void WindowStackingTest::shownWithoutTheFocusWhileAnotherProgramHasIt() {
    kept->hide();
    OtherProgramsWindow typedIn;
    QTRY_VERIFY(!Property(typedIn.Id(), "WM_STATE").empty());
    typedIn.Activate();
    QTRY_VERIFY(Active(typedIn.Id()));

    stacking->BringToFront(*kept, stacking->ProgramHasTheKeyboard());
    // The restack is requested after the map: once it is done, so is the focus decision.
    QTRY_VERIFY(kept->windowHandle()->isExposed() && Above(Id(*kept), typedIn.Id()));
    QVERIFY(Urgent(Id(*kept)));
    // The periodic check that follows leaves the keyboard where it is.
    for (int tick = 0; tick < 3; ++tick) {
        stacking->KeepInFront(*kept);
        QTest::qWait(200);
    }
    QVERIFY(Active(typedIn.Id()));
    QVERIFY(Above(Id(*kept), typedIn.Id()));
}

void WindowStackingTest::shownActiveWhileTheProgramHasTheFocus() {
    kept->hide();
    const auto own = StayOnTopWindow(QStringLiteral("own"), {100, 100, 300, 100});
    own->show();
    own->activateWindow();
    QTRY_VERIFY(Active(Id(*own)));

    stacking->BringToFront(*kept, stacking->ProgramHasTheKeyboard());
    QTRY_VERIFY(Active(Id(*kept)));
    QVERIFY(!Urgent(Id(*kept)));
}

void WindowStackingTest::broughtToFrontOnTheCurrentDesktop() {
    const auto desktops = Property(Root(), "_NET_NUMBER_OF_DESKTOPS");
    if (desktops.empty() || desktops.front() < 2)
        QSKIP("the window manager offers one desktop only");
    SendToRoot(Connection(), Root(), "_NET_CURRENT_DESKTOP", {1, 0, 0, 0, 0});
    QTRY_COMPARE(Property(Root(), "_NET_CURRENT_DESKTOP"), std::vector<std::uint32_t>{1});
    QCOMPARE(Property(Id(*kept), "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0});

    stacking->BringToFront(*kept, stacking->ProgramHasTheKeyboard());
    QTRY_COMPARE(Property(Id(*kept), "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{1});
    QTRY_VERIFY(Active(Id(*kept)));
}

namespace {

QPoint CentredFrame(const QSize &outerSize) {
    return platform::CentredOnDesktop(platform::DesktopRect(), outerSize);
}

// _NET_FRAME_EXTENTS as the window manager set it: left, right, top, bottom.
QMargins FrameExtents(const QWidget &window) {
    const auto extents = Property(Id(window), "_NET_FRAME_EXTENTS");
    if (extents.size() != 4)
        return {};
    return QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                    static_cast<int>(extents[1]), static_cast<int>(extents[3]));
}

// ICCCM WM_STATE, as the window manager sets it.
constexpr std::uint32_t NormalState = 1;
constexpr std::uint32_t IconicState = 3;
std::uint32_t WmState(const QWidget &window) {
    const auto state = Property(Id(window), "WM_STATE");
    return state.empty() ? 0 : state.front();
}

} // namespace

// Off by at most TOLERANCE px either way: where the frame is not known before the map, the window
// manager rounds half an odd frame its own way.
bool Within(const QPoint &seen, const QPoint &wanted, int tolerance) {
    const QPoint off = seen - wanted;
    return std::abs(off.x()) <= tolerance && std::abs(off.y()) <= tolerance;
}

bool CentredWithin(const QWidget &window, int tolerance) {
    return Within(window.frameGeometry().topLeft(), CentredFrame(window.frameGeometry().size()),
                  tolerance);
}

// The window maps centred, frame included: by the frame the window manager announced, or, where
// it announces none (kwin_x11), by its client area with the centre kept as the frame is added.
// Shown without the focus, it gets no second chance to be centred when it becomes active.
// Minimised out of sight and restored as a taskbar restores it, it shows in the middle again.
void WindowStackingTest::mapsCentredWithItsFrame() {
    QWidget window(nullptr, Qt::Window);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.resize(300, 200);
    const auto announced = platform::FrameBeforeShowing(window);
    const int tolerance = announced ? 0 : 1;
    (new platform::FramedPlacement(window, CentredFrame))->Apply();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!FrameExtents(window).isNull());
    if (announced)
        QCOMPARE(FrameExtents(window), *announced);
    QTRY_VERIFY2(CentredWithin(window, tolerance),
                 qPrintable(QStringLiteral("frame at %1,%2")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())));

    // Once active, the window is not placed again: the way back is the minimised window's own.
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(CentredWithin(window, tolerance));
    auto &outOfSight = platform::OutOfSight::Of(window);
    outOfSight.ComeBackAt(CentredFrame);
    outOfSight.MoveTo(-1000);
    QTRY_COMPARE(WmState(window), IconicState);
    SendToRoot(Connection(), Id(window), "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0});
    QTRY_COMPARE(WmState(window), NormalState);
    QTRY_VERIFY(CentredWithin(window, tolerance));
}

// metacity and mutter move a dialog beside the program's focused window after mapping it where it
// was put; the window is put back once it is active. Read on the X server, the frame is the one
// the window manager announces, not the larger window it frames the client with (metacity).
void WindowStackingTest::putBackWhenActiveIfTheWindowManagerMovedIt() {
    QWidget window(nullptr, Qt::Window);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.resize(300, 200);
    (new platform::FramedPlacement(window, CentredFrame))->Apply();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!FrameExtents(window).isNull());
    const QPoint elsewhere(20, 30);
    platform::MoveFrameTo(window, elsewhere);
    QTRY_VERIFY(Within(platform::FrameOnScreen(window)->topLeft(), elsewhere, 1));

    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    QTRY_VERIFY(CentredWithin(window, 1));
}

// Hidden and shown again, a window comes back where its frame was, also after a move by the
// window manager (as a user's drag is carried out). Left to them, metacity and mutter bring it
// back a title bar higher at each showing, and kwin_x11 half a title bar lower.
void WindowStackingTest::comesBackWhereItWasHidden() {
    QWidget window(nullptr, Qt::Window);
    window.resize(300, 200);
    auto *placement = new platform::FramedPlacement(window, CentredFrame);
    const int tolerance = platform::FrameBeforeShowing(window) ? 0 : 1;
    const auto frameAt = [&window] { return platform::FrameOnScreen(window)->topLeft(); };
    placement->Apply();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!FrameExtents(window).isNull());
    QTRY_VERIFY(CentredWithin(window, 1));

    const QPoint moved(120, 140);
    platform::MoveFrameTo(window, moved);
    QTRY_VERIFY(Within(frameAt(), moved, 1));
    const QPoint kept = frameAt();
    for (int showing = 2; showing <= 4; ++showing) {
        placement->KeepWhereItIs();
        window.hide();
        QTRY_VERIFY(!window.windowHandle()->isExposed());
        placement->Apply();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY2(Within(frameAt(), kept, tolerance),
                     qPrintable(QStringLiteral("showing %1: frame at %2,%3, was at %4,%5")
                                    .arg(showing)
                                    .arg(frameAt().x())
                                    .arg(frameAt().y())
                                    .arg(kept.x())
                                    .arg(kept.y())));
    }
}

// A managed window is minimised, not moved where the window manager would keep it on the
// screen; restored as a taskbar restores it, it shows in the middle.
void WindowStackingTest::outOfSightMinimisesAndComesBackInTheMiddle() {
    QVERIFY(QTest::qWaitForWindowExposed(kept.get()));
    QTRY_VERIFY(platform::ManagedByWindowManager(*kept));
    auto &outOfSight = platform::OutOfSight::Of(*kept);
    outOfSight.ComeBackAt(CentredFrame);
    outOfSight.MoveTo(-1000);
    QVERIFY(kept->isMinimized());
    QTRY_COMPARE(WmState(*kept), IconicState);

    SendToRoot(Connection(), Id(*kept), "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0});
    QTRY_COMPARE(WmState(*kept), NormalState);
    QTRY_COMPARE(kept->frameGeometry().topLeft(), CentredFrame(kept->frameGeometry().size()));
}

QTEST_MAIN(WindowStackingTest)
#include "window_stacking_test.moc"
