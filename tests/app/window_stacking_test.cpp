// The X11 window stacking adapter against a real window manager: run inside a private X
// session (x11_session.sh starts Xvfb and openbox).
#include "platform/window_stacking.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <xcb/xcb.h>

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
bool Above(const QWidget &upper, const QWidget &lower) {
    const auto stacking = Property(Root(), "_NET_CLIENT_LIST_STACKING");
    const auto up = std::find(stacking.begin(), stacking.end(), Id(upper));
    const auto low = std::find(stacking.begin(), stacking.end(), Id(lower));
    return up != stacking.end() && low != stacking.end() && up > low;
}

bool Active(const QWidget &window) {
    const auto active = Property(Root(), "_NET_ACTIVE_WINDOW");
    return !active.empty() && active.front() == Id(window);
}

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
    void broughtToFrontOnTheCurrentDesktop();

private:
    std::unique_ptr<platform::WindowStacking> stacking;
    std::unique_ptr<QWidget> kept;
};

void WindowStackingTest::init() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    stacking = platform::MakeWindowStacking();
    kept = StayOnTopWindow(QStringLiteral("kept"), {200, 200, 400, 100});
    kept->show();
    stacking->BringToFront(*kept);
    QVERIFY(QTest::qWaitForWindowExposed(kept.get()));
    QTRY_VERIFY(Active(*kept));
}

void WindowStackingTest::cleanup() {
    kept.reset();
    stacking.reset();
}

void WindowStackingTest::restackPutsTheWindowOverAnotherStayOnTopWindowWithoutTheFocus() {
    const auto cover = StayOnTopWindow(QStringLiteral("cover"), {150, 150, 500, 200});
    cover->show();
    QVERIFY(QTest::qWaitForWindowExposed(cover.get()));
    cover->raise();
    cover->activateWindow();
    QTRY_VERIFY(Above(*cover, *kept) && Active(*cover));

    QVERIFY(TickUntil(*stacking, *kept, [&] { return Above(*kept, *cover); }));
    QVERIFY(Active(*cover));
    // Nothing changed since: the ticks leave the focus where it is.
    for (int tick = 0; tick < 3; ++tick) {
        stacking->KeepInFront(*kept);
        QTest::qWait(200);
    }
    QVERIFY(Active(*cover));
    QVERIFY(Above(*kept, *cover));
}

void WindowStackingTest::minimisedWindowComesBackAtTheTick() {
    kept->showMinimized();
    QTRY_VERIFY(!kept->windowHandle()->isExposed());
    QVERIFY(TickUntil(*stacking, *kept,
                      [&] { return !kept->isMinimized() && kept->windowHandle()->isExposed(); }));
}

void WindowStackingTest::broughtToFrontOnTheCurrentDesktop() {
    const auto desktops = Property(Root(), "_NET_NUMBER_OF_DESKTOPS");
    if (desktops.empty() || desktops.front() < 2)
        QSKIP("the window manager offers one desktop only");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = Root();
    event.type = AtomNamed("_NET_CURRENT_DESKTOP");
    event.data.data32[0] = 1;
    xcb_send_event(Connection(), 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(Connection());
    QTRY_COMPARE(Property(Root(), "_NET_CURRENT_DESKTOP"), std::vector<std::uint32_t>{1});
    QCOMPARE(Property(Id(*kept), "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0});

    stacking->BringToFront(*kept);
    QTRY_COMPARE(Property(Id(*kept), "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{1});
    QTRY_VERIFY(Active(*kept));
}

QTEST_MAIN(WindowStackingTest)
#include "window_stacking_test.moc"
