// SPDX-License-Identifier: MIT
// The real tray icon adapter on a private session bus (the test runs under dbus-run-session),
// with a watcher of our own on a second connection, as a panel would have. There is no XEmbed
// tray here (offscreen), so the watcher is the only notification area. Offscreen, Qt never makes
// a D-Bus icon of its own: that it does not under X is checked end to end (tray_host.sh).

#include "platform/tray/status_notifier/status_notifier_item.h"
#include "platform/tray/tray_icon.h"
#include "platform/widgets/clock_icon.h"
#include "status_notifier_watcher.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using platform::sni::IconPixmapList;
using platform::sni::MenuItemPropertiesList;
using platform::sni::MenuItemPropertyNamesList;
using platform::sni::MenuLayout;

// What the exported menu tells its host, as the host receives it.
class MenuSignals : public QObject {
    Q_OBJECT

public:
    // Grows in order of arrival and is not cleared, so a test compares its size with the count it
    // expects and reads the newest entry last.
    QList<QDBusMessage> received;

public Q_SLOTS:
    // Taking the whole message lets one slot serve signals of different signatures: LayoutUpdated
    // and ItemsPropertiesUpdated both end here, their arguments left for the test to decode.
    void record(const QDBusMessage &message) { received.append(message); }
};

// The fixture plays both ends in one thread: the item sits on the default session connection, the
// watcher and the calling host on client_. Whatever one side sends is handled by the other only
// while the event loop runs, so checks on an answer go through the QTRY macros or a call that
// keeps the loop running.
class TrayIconTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots by name: this one once before the rest, init and cleanup
    // around every test and around every data row of one.
    void initTestCase();
    void init();
    void cleanup();

    void watcherAtStartGetsTheItem();
    void watcherComingLateGetsTheItem();
    void watcherLeavingAndComingBack();
    void watcherRefusingTheItemIsAskedAgainWhenAHostComes();
    void watcherExportingItsObjectLateGetsTheItem();
    void watcherNeverExportingIsAskedBoundedTimes();
    void hostLeavingWithdrawsTheIcon_data();
    void hostLeavingWithdrawsTheIcon();
    void hostsWithoutAHostNameAreTrusted();
    void itemPropertiesDescribeTheIcon();
    void menuLayoutListsTheEntries();
    void menuEntriesKeepTheirIds();
    void changedActionsAreAnnounced();
    void menuEventsTriggerTheActions();

private:
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments);
    QVariant itemProperty(const QString &name);
    MenuLayout menuLayout(uint *revision = nullptr);
    void showWithWatcherComingLate();
    void show();

    // A connection apart from sessionBus(), with a unique name of its own, so that messages
    // between item and watcher really pass through the bus. It lives as long as the test object;
    // names taken on it last until they are given up.
    QDBusConnection client_ =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-client"));
    std::unique_ptr<StatusNotifierWatcher> watcher_;
    // Show takes the menu by reference and later edits to it reach the host, so the menu has to
    // outlive tray_.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<platform::DesktopTrayIcon> tray_;
    // The destination of call(). It is empty until a test has seen the item register, so a test
    // that uses show() alone must fill it before it calls the item.
    QString itemService_; // as the watcher was told
};

// The path the item gives in its Menu property; itemPropertiesDescribeTheIcon compares the two.
const QString MenuPath = QStringLiteral("/StatusNotifierItem/Menu");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A failed check here makes Qt Test skip the tests, as without a bus none of them means anything.
void TrayIconTest::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(client_.isConnected());
    // QtDBus can send a type of our own, such as the event group, only once it is registered, so
    // this precedes any call.
    platform::sni::RegisterTypes();
}

// The watcher is made but not started: it has no name on the bus yet, and each test decides when
// it appears and in what state. The order of the entries matters, since tests find the actions by
// index and expect the ids 1, 2 and 3 for them.
void TrayIconTest::init() {
    watcher_ = std::make_unique<StatusNotifierWatcher>(client_);
    menu_ = std::make_unique<QMenu>();
    menu_->addAction(QStringLiteral("显示主窗口"));
    menu_->addSeparator();
    // One label for all the cases of the label conversion: "_" becomes "__", "&&" becomes "&", the
    // next "_" becomes "__" and "&X" becomes "_X", which gives "退出__&___X".
    menu_->addAction(QStringLiteral("退出_&&_&X"));
}

// Runs after failed tests too. The tray goes first, while the menu it follows still exists;
// destroying the watcher then gives up its name, so that the next test begins on a bus without
// one.
void TrayIconTest::cleanup() {
    tray_.reset();
    watcher_.reset();
    menu_.reset();
    itemService_.clear();
}

// Calls as a host would, while this thread's event loop keeps serving the item.
QDBusMessage TrayIconTest::call(const QString &path, const QString &interface,
                                const QString &method, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(itemService_, path, interface, method);
    // The C++ type of an argument sets its D-Bus type: 0 goes out as a signed integer, 0u as an
    // unsigned one. Callers must pick the literal that fits the method's signature.
    message.setArguments(arguments);
    // With a plain blocking call the item could not answer from this thread, and the call would
    // end as an error after the 5000 ms.
    return client_.call(message, QDBus::BlockWithGui, 5000);
}

// Get wraps the value in a variant, which is unwrapped here. A structured value, such as the
// tooltip or the pixmaps, comes out as a QDBusArgument that the caller still has to stream into
// its type. An error reply gives an invalid QVariant, which reads as an empty string or false.
QVariant TrayIconTest::itemProperty(const QString &name) {
    const QDBusMessage reply = call(
        QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

// Asks for the tree from the root (0) to any depth (-1) with all properties (an empty list). The
// reply holds the revision, then the layout. On an error the layout stays as constructed and
// *revision is left alone, so callers set it beforehand.
MenuLayout TrayIconTest::menuLayout(uint *revision) {
    const QDBusMessage reply =
        call(MenuPath, MenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    MenuLayout root;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        qvariant_cast<QDBusArgument>(reply.arguments().value(1)) >> root;
        if (revision)
            *revision = reply.arguments().value(0).toUInt();
    }
    return root;
}

// Uses whatever watcher is there at that moment, or none; callers wait for the registration
// themselves.
void TrayIconTest::show() {
    tray_ = std::make_unique<platform::DesktopTrayIcon>();
    tray_->Show(platform::ClockIcon(64), QStringLiteral("30Quorlin"), *menu_);
}

// Here the watcher's name appearing on the bus has to set off the registration, as Show ran
// before. The service is kept just as the item gave it, for call() to use.
void TrayIconTest::showWithWatcherComingLate() {
    show();
    QVERIFY(watcher_->Start());
    QTRY_VERIFY_WITH_TIMEOUT(!watcher_->RegisteredStatusNotifierItems().isEmpty(), 2000);
    itemService_ = watcher_->RegisteredStatusNotifierItems().value(0);
}

void TrayIconTest::watcherAtStartGetsTheItem() {
    QVERIFY(watcher_->Start());
    tray_ = std::make_unique<platform::DesktopTrayIcon>();
    QVERIFY(!tray_->Available()); // nothing to show before Show
    // Made before Show, so that a change signalled from inside Show is counted.
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);
    tray_->Show(platform::ClockIcon(64), QStringLiteral("30Quorlin"), *menu_);
    // Checked without a wait: the watcher's name on the bus is enough for the icon to count as
    // available. Its acceptance comes in the wait below and must not add a second change.
    QVERIFY(tray_->Available());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toBool(), true);

    QTRY_COMPARE(watcher_->RegisteredStatusNotifierItems().size(), 1);
    const QString item = watcher_->RegisteredStatusNotifierItems().value(0);
    QVERIFY(item.startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
    // The item's name must belong to the application's own session connection, not to the
    // watcher's.
    QCOMPARE(client_.interface()->serviceOwner(item).value(),
             QDBusConnection::sessionBus().baseService());
    QVERIFY(tray_->Available());
    QCOMPARE(changes.size(), 1);
}

void TrayIconTest::watcherComingLateGetsTheItem() {
    show();
    QVERIFY(!tray_->Available());
    // Made after Show, so it counts only what the watcher's coming brings about.
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);

    QVERIFY(watcher_->Start());
    QTRY_COMPARE_WITH_TIMEOUT(watcher_->RegisteredStatusNotifierItems().size(), 1, 1000);
    QVERIFY(tray_->Available());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toBool(), true);
}

void TrayIconTest::watcherLeavingAndComingBack() {
    showWithWatcherComingLate();
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);

    // Stop also empties the watcher's list, so an entry found at the end can only come from a new
    // registration.
    watcher_->Stop();
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toBool(), false);
    QVERIFY(!tray_->Available());

    QVERIFY(watcher_->Start());
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes[1][0].toBool(), true);
    // Compares the whole list: the item comes back under the same bus name, and once only.
    QTRY_COMPARE(watcher_->RegisteredStatusNotifierItems(), QStringList{itemService_});
}

// A watcher may refuse items while no host shows them; a host that comes announces itself.
void TrayIconTest::watcherRefusingTheItemIsAskedAgainWhenAHostComes() {
    // Set before Start, so that the very first registration is refused.
    watcher_->refuse = true;
    show();
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);
    QVERIFY(watcher_->Start());
    // The icon counts as shown when the watcher's name appears and is withdrawn when the error
    // reply arrives. Both changes are waited for together, since the state between them may be
    // brief.
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes[0][0].toBool(), true);
    QCOMPARE(changes[1][0].toBool(), false);
    QVERIFY(!tray_->Available());

    watcher_->refuse = false;
    // A direct C++ call, not one over the bus. The watcher ignores the name and sends
    // StatusNotifierHostRegistered, and that signal is what makes the adapter ask again.
    watcher_->RegisterStatusNotifierHost(QStringLiteral("org.kde.StatusNotifierHost-1"));
    QTRY_COMPARE(watcher_->RegisteredStatusNotifierItems().size(), 1);
    // Waited for apart from the list, which the watcher fills before its answer goes out.
    QTRY_COMPARE(changes.size(), 3);
    QCOMPARE(changes[2][0].toBool(), true);
    QVERIFY(tray_->Available());
}

// The first registration meets no object; the watcher exports it only after that has been
// answered, so the item is taken only if it is asked again.
void TrayIconTest::watcherExportingItsObjectLateGetsTheItem() {
    show();
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);
    QVERIFY(watcher_->TakeNameOnly());
    // The counter rises as the error reply is sent, so from here on the adapter has a failed
    // attempt to recover from.
    QTRY_VERIFY(watcher_->CallsBeforeExport() >= 1);
    QVERIFY(watcher_->RegisteredStatusNotifierItems().isEmpty());

    // Puts the real object in place of the one that answers with errors. This sends no signal, so
    // the adapter can find out only by asking again; the longer limit below leaves time for that.
    QVERIFY(watcher_->Export());
    QTRY_COMPARE_WITH_TIMEOUT(watcher_->RegisteredStatusNotifierItems().size(), 1, 5000);
    QVERIFY(tray_->Available());
    QCOMPARE(changes.size(), 1); // shown from the moment the watcher came, never withdrawn
    QCOMPARE(changes[0][0].toBool(), true);
}

// A watcher that never exports its object is not asked forever; a host that comes later
// starts a new round.
void TrayIconTest::watcherNeverExportingIsAskedBoundedTimes() {
    show();
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);
    QVERIFY(watcher_->TakeNameOnly());
    // The first change shows the icon when the name comes, the second withdraws it once the
    // adapter stops asking. The limit must cover all the attempts and the pauses between them.
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 10000);
    QCOMPARE(changes[1][0].toBool(), false);
    const int calls = watcher_->CallsBeforeExport();
    // More than one call proves a retry, at most ten a bound; the exact number is left to the
    // adapter. The counter takes in calls of any method on the watcher's path.
    QVERIFY2(calls > 1 && calls <= 10, qPrintable(QString::number(calls)));
    // A count that holds still for 200 ms shows that the withdrawal really ended the round.
    QTest::qWait(200);
    QCOMPARE(watcher_->CallsBeforeExport(), calls);

    QVERIFY(watcher_->Export());
    // Exporting alone tells the adapter nothing; the host's announcement starts the new round.
    watcher_->RegisterStatusNotifierHost(QStringLiteral("org.kde.StatusNotifierHost-1"));
    QTRY_COMPARE(watcher_->RegisteredStatusNotifierItems().size(), 1);
    QVERIFY(tray_->Available());
}

// Qt Test calls this for the rows of the test with the same name. returnsWithItsName chooses how a
// host comes back: true starts the same host under hostName again, false has the watcher announce
// one that takes no host name on the bus.
void TrayIconTest::hostLeavingWithdrawsTheIcon_data() {
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<bool>("returnsWithItsName");
    QTest::newRow("kde") << QStringLiteral("org.kde.StatusNotifierHost-4242") << true;
    QTest::newRow("freedesktop") << QStringLiteral("org.freedesktop.StatusNotifierHost-4242")
                                 << true;
    QTest::newRow("replaced by a host without a name")
        << QStringLiteral("org.kde.StatusNotifierHost-4242") << false;
}

// The panel that shows the icon dies while its watcher stays on the bus: the icon is gone. A host
// that comes back may find the item dropped, so the item is registered again.
void TrayIconTest::hostLeavingWithdrawsTheIcon() {
    QFETCH(QString, hostName);
    QFETCH(bool, returnsWithItsName);
    // Its destructor gives up the name, so the next row can take it again, even after a failed
    // check.
    StatusNotifierHost host(hostName);
    QVERIFY(watcher_->Start());
    // Started before the icon is shown, so that the host's name is already on the bus when the
    // adapter registers.
    QVERIFY(host.Start());
    int registrations = 0;
    // The watcher keeps its list when a host leaves, so registrations are counted as they come, a
    // repeated one of the same service included.
    watcher_->onItemRegistered = [&registrations](const QString &) { ++registrations; };
    show();
    QTRY_COMPARE(registrations, 1);
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);

    // Gives up the host's name alone. The watcher keeps its own, so the withdrawal can only come
    // from following the host.
    host.Stop();
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toBool(), false);
    QVERIFY(!tray_->Available());

    if (returnsWithItsName)
        QVERIFY(host.Start());
    else
        watcher_->RegisterStatusNotifierHost(QStringLiteral(":1.4242"));
    // A second registration is required, not just a second change: showing the icon again without
    // asking the watcher would fail here.
    QTRY_COMPARE(registrations, 2);
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes[1][0].toBool(), true);
    QVERIFY(tray_->Available());
}

// Nothing tells whether a host that takes no host name shows the item: registered means shown,
// whatever names of other kinds come and go.
void TrayIconTest::hostsWithoutAHostNameAreTrusted() {
    QVERIFY(watcher_->Start());
    tray_ = std::make_unique<platform::DesktopTrayIcon>();
    QSignalSpy changes(tray_.get(), &platform::TrayIcon::AvailabilityChanged);
    tray_->Show(platform::ClockIcon(64), QStringLiteral("30Quorlin"), *menu_);
    QTRY_COMPARE(watcher_->RegisteredStatusNotifierItems().size(), 1);
    itemService_ = watcher_->RegisteredStatusNotifierItems().value(0);

    // Names that come close to a host's: an item's, the host prefix without a dash and an id, and
    // a longer word that begins the same way.
    for (const QString &name : {QStringLiteral("org.kde.StatusNotifierItem-7-1"),
                                QStringLiteral("org.kde.StatusNotifierHost"),
                                QStringLiteral("org.freedesktop.StatusNotifierHostess")}) {
        // Taken and given up at once. Were the name mistaken for a host's, its leaving would
        // withdraw the icon, as in hostLeavingWithdrawsTheIcon.
        QVERIFY(client_.registerService(name));
        QVERIFY(client_.unregisterService(name));
    }
    // A round trip to the item: by its answer, what the bus sent before has been handled.
    QCOMPARE(itemProperty(QStringLiteral("Title")).toString(), QStringLiteral("30Quorlin"));
    QVERIFY(tray_->Available());
    // The one change is that from Show.
    QCOMPARE(changes.size(), 1);
}

void TrayIconTest::itemPropertiesDescribeTheIcon() {
    showWithWatcherComingLate();
    QCOMPARE(itemProperty(QStringLiteral("Title")).toString(), QStringLiteral("30Quorlin"));
    QCOMPARE(itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    QCOMPARE(itemProperty(QStringLiteral("Category")).toString(),
             QStringLiteral("ApplicationStatus"));
    QCOMPARE(itemProperty(QStringLiteral("ItemIsMenu")).toBool(), false);
    // The menu's path must have the D-Bus type of an object path; a plain string would not convert
    // and the path would come out empty.
    QCOMPARE(qvariant_cast<QDBusObjectPath>(itemProperty(QStringLiteral("Menu"))).path(),
             QStringLiteral("/StatusNotifierItem/Menu"));

    platform::sni::ToolTip toolTip;
    qvariant_cast<QDBusArgument>(itemProperty(QStringLiteral("ToolTip"))) >> toolTip;
    QCOMPARE(toolTip.title, QStringLiteral("30Quorlin"));

    // Every pixel as A, R, G, B bytes, whatever the machine's byte order.
    IconPixmapList pixmaps;
    qvariant_cast<QDBusArgument>(itemProperty(QStringLiteral("IconPixmap"))) >> pixmaps;
    QVERIFY(!pixmaps.isEmpty());
    // The last pixmap is the one compared; the expected image is drawn to its size, whatever that
    // is.
    const platform::sni::IconPixmap &largest = pixmaps.last();
    // Four bytes a pixel and no padding at the end of a row: a 64 by 64 pixmap takes 16384 bytes.
    QCOMPARE(largest.argb.size(), largest.width * largest.height * 4);
    const QImage expected = platform::ClockIcon(64)
                                .pixmap(QSize(largest.width, largest.height), 1.0)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    for (const QPoint at : {QPoint(0, 0), QPoint(largest.width / 2, largest.height / 4),
                            QPoint(largest.width / 2, 2)}) {
        const QRgb pixel = expected.pixel(at);
        // Rows follow each other from the top. In a pixmap 64 wide, the point (32, 16) starts at
        // byte (16 * 64 + 32) * 4 = 4224. Read as unsigned, since a plain char may be signed and
        // values above 127 would then compare as negative.
        const auto *bytes = reinterpret_cast<const uchar *>(largest.argb.constData()) +
                            (at.y() * largest.width + at.x()) * 4;
        QCOMPARE(bytes[0], uchar(qAlpha(pixel)));
        QCOMPARE(bytes[1], uchar(qRed(pixel)));
        QCOMPARE(bytes[2], uchar(qGreen(pixel)));
        QCOMPARE(bytes[3], uchar(qBlue(pixel)));
    }
    // An empty drawing would match an empty pixmap at all three points, so one of them must be
    // seen to hold colour.
    QVERIFY(qAlpha(expected.pixel(largest.width / 2, 2)) > 0); // the ring, not the background
}

void TrayIconTest::menuLayoutListsTheEntries() {
    showWithWatcherComingLate();
    const QString menuPath = MenuPath;
    const QString menuInterface = MenuInterface;
    const QDBusMessage reply =
        call(menuPath, menuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The revision, then the root as its id, its properties by name and its children, each child
    // wrapped in a variant of its own.
    QCOMPARE(reply.signature(), QStringLiteral("u(ia{sv}av)"));
    MenuLayout root;
    qvariant_cast<QDBusArgument>(reply.arguments().value(1)) >> root;
    // Id 0 is the menu itself; the entries are numbered from 1.
    QCOMPARE(root.id, 0);
    QCOMPARE(root.children.size(), 3);
    QCOMPARE(root.children[0].id, 1);
    QCOMPARE(root.children[0].properties.value(QStringLiteral("label")).toString(),
             QStringLiteral("显示主窗口"));
    QCOMPARE(root.children[1].properties.value(QStringLiteral("type")).toString(),
             QStringLiteral("separator"));
    QVERIFY(!root.children[1].properties.contains(QStringLiteral("label")));
    // Qt's "&&" is a plain "&", "&X" the mnemonic; the protocol doubles a plain "_".
    QCOMPARE(root.children[2].properties.value(QStringLiteral("label")).toString(),
             QStringLiteral("退出__&___X"));

    // Depth 0 asks for the root alone, and the list narrows the properties to the label.
    const QDBusMessage labelOnly = call(menuPath, menuInterface, QStringLiteral("GetLayout"),
                                        {0, 0, QStringList{QStringLiteral("label")}});
    MenuLayout bare;
    qvariant_cast<QDBusArgument>(labelOnly.arguments().value(1)) >> bare;
    QVERIFY(bare.children.isEmpty());

    const QDBusMessage version = call(menuPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("Get"), {menuInterface, "Version"});
    QCOMPARE(qvariant_cast<QDBusVariant>(version.arguments().value(0)).variant().toUInt(), 3u);
    // No entry has the id 7, and the host must be told so by an error, not by an empty layout.
    QCOMPARE(
        call(menuPath, menuInterface, QStringLiteral("GetLayout"), {7, -1, QStringList()}).type(),
        QDBusMessage::ErrorMessage);
}

// Takes the direct children only, in their order, so that one comparison checks both the ids and
// the positions.
QList<int> IdsOf(const MenuLayout &root) {
    QList<int> ids;
    for (const MenuLayout &child : root.children)
        ids.append(child.id);
    return ids;
}

// An entry's id names the same action whatever comes or goes before it; each change of the
// entries is a new revision, announced.
void TrayIconTest::menuEntriesKeepTheirIds() {
    showWithWatcherComingLate();
    MenuSignals announced;
    // Subscribed before the menu is edited, so no announcement is missed.
    QVERIFY(client_.connect(itemService_, MenuPath, MenuInterface, QStringLiteral("LayoutUpdated"),
                            &announced, SLOT(record(QDBusMessage))));
    uint revision = 0;
    QCOMPARE(IdsOf(menuLayout(&revision)), (QList<int>{1, 2, 3}));

    // Taken now, while the quit entry is still at index 2. The insertion below moves the separator
    // from index 1 to 2, which is why the removal uses that index.
    QAction *quit = menu_->actions()[2];
    QAction *first = new QAction(QStringLiteral("新"), menu_.get());
    menu_->insertAction(menu_->actions()[0], first);
    menu_->removeAction(menu_->actions()[2]); // the separator
    // The insertion and the removal happen without the event loop running between them, and have
    // to come as one announcement.
    QTRY_COMPARE(announced.received.size(), 1);
    uint now = 0;
    const MenuLayout root = menuLayout(&now);
    // The new entry gets 4 though it stands first, and the removed separator leaves a gap at 2.
    QCOMPARE(IdsOf(root), (QList<int>{4, 1, 3}));
    QVERIFY(now > revision);
    // The signal carries the revision that GetLayout now returns, and 0 as the parent whose
    // entries changed, the root.
    QCOMPARE(announced.received[0].arguments().value(0).toUInt(), now);
    QCOMPARE(announced.received[0].arguments().value(1).toInt(), 0);
    QCOMPARE(root.children[0].properties.value(QStringLiteral("label")).toString(),
             QStringLiteral("新"));

    // A removed entry's id is not given to another.
    QCOMPARE(
        call(MenuPath, MenuInterface, QStringLiteral("GetProperty"), {2, QStringLiteral("label")})
            .type(),
        QDBusMessage::ErrorMessage);
    menu_->addSeparator();
    QTRY_COMPARE(announced.received.size(), 2);
    // The new separator takes 5, not the freed 2.
    QCOMPARE(IdsOf(menuLayout()), (QList<int>{4, 1, 3, 5}));

    QSignalSpy quitTriggered(quit, &QAction::triggered);
    // After all these edits, 3 must still reach the quit action. Event takes the id, the kind of
    // event, its data as a variant and an unsigned timestamp.
    QCOMPARE(call(MenuPath, MenuInterface, QStringLiteral("Event"),
                  {3, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                 .type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(quitTriggered.size(), 1);
}

// The host hears of each change it shows, with what changed; changes made together come as one.
void TrayIconTest::changedActionsAreAnnounced() {
    showWithWatcherComingLate();
    MenuSignals announced;
    QVERIFY(client_.connect(itemService_, MenuPath, MenuInterface,
                            QStringLiteral("ItemsPropertiesUpdated"), &announced,
                            SLOT(record(QDBusMessage))));
    QAction *quit = menu_->actions()[2];
    // An edit, with exactly the properties the host should hear of.
    struct Change {
        std::function<void()> make;
        QVariantMap announced;
    };
    // The order matters, as each edit starts from the state the one before it left: the entry is
    // renamed, disabled and hidden, then shown and enabled again in one step.
    const QList<Change> changes = {
        {[quit] { quit->setText(QStringLiteral("结束")); },
         {{QStringLiteral("label"), QStringLiteral("结束")}}},
        {[quit] { quit->setEnabled(false); }, {{QStringLiteral("enabled"), false}}},
        {[quit] { quit->setVisible(false); }, {{QStringLiteral("visible"), false}}},
        {[quit] {
             quit->setVisible(true);
             quit->setEnabled(true);
         },
         {{QStringLiteral("visible"), true}, {QStringLiteral("enabled"), true}}},
    };
    uint revision = 0;
    menuLayout(&revision);
    for (const Change &change : changes) {
        // Announcements pile up over the loop, so each round expects one more than it found.
        const qsizetype before = announced.received.size();
        change.make();
        QTRY_COMPARE(announced.received.size(), before + 1);
        MenuItemPropertiesList updated;
        qvariant_cast<QDBusArgument>(announced.received.last().arguments().value(0)) >> updated;
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated[0].id, 3);
        // Compares whole maps, so a property sent along without having changed fails too.
        QCOMPARE(updated[0].properties, change.announced);
        uint now = 0;
        const MenuLayout root = menuLayout(&now);
        // A change of properties raises the revision just as a change of the entries does.
        QVERIFY(now > revision);
        revision = now;
        // GetLayout must agree with the signal. The entry is still found at index 2 while it is
        // hidden: it stays in the layout with "visible" false.
        for (auto property = change.announced.cbegin(); property != change.announced.cend();
             ++property)
            QCOMPARE(root.children[2].properties.value(property.key()), property.value());
    }

    // Nothing the host shows changed: nothing is sent.
    quit->setToolTip(QStringLiteral("提示"));
    // The text it has had since the first change.
    quit->setText(QStringLiteral("结束"));
    // A comparison that retries would pass at once here; a signal sent by mistake needs time to
    // arrive.
    QTest::qWait(100);
    QCOMPARE(announced.received.size(), changes.size());
}

void TrayIconTest::menuEventsTriggerTheActions() {
    showWithWatcherComingLate();
    const QList<QAction *> actions = menu_->actions();
    QSignalSpy show(actions[0], &QAction::triggered);
    QSignalSpy separator(actions[1], &QAction::triggered);
    QSignalSpy quit(actions[2], &QAction::triggered);
    // Sends one event as a host does and gives back only the type of the reply.
    const auto event = [this](int id, const QString &eventId) {
        return call(QStringLiteral("/StatusNotifierItem/Menu"),
                    QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                    {id, eventId, QVariant::fromValue(QDBusVariant(0)), 0u})
            .type();
    };

    // A hover and a click on the separator are answered as normal calls but trigger nothing. They
    // go first, so that the counts below would show it if they did.
    QCOMPARE(event(1, QStringLiteral("hovered")), QDBusMessage::ReplyMessage);
    QCOMPARE(event(2, QStringLiteral("clicked")), QDBusMessage::ReplyMessage);
    QCOMPARE(event(1, QStringLiteral("clicked")), QDBusMessage::ReplyMessage);
    // The reply may come before the action is triggered, hence the wait.
    QTRY_COMPARE(show.size(), 1);
    QCOMPARE(event(3, QStringLiteral("clicked")), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(quit.size(), 1);
    // Checked once the quit click has arrived, so what was sent before it has had its effect.
    QCOMPARE(separator.size(), 0);
    QCOMPARE(show.size(), 1);
    QCOMPARE(event(9, QStringLiteral("clicked")), QDBusMessage::ErrorMessage);

    // xfce4-panel sends its clicks as a group.
    const platform::sni::MenuEventList group = {
        {1, QStringLiteral("clicked"), QDBusVariant(0), 0u}};
    QCOMPARE(call(QStringLiteral("/StatusNotifierItem/Menu"),
                  QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("EventGroup"),
                  {QVariant::fromValue(group)})
                 .type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(show.size(), 2);

    // Left and middle clicks on the icon do nothing.
    for (const char *method : {"Activate", "SecondaryActivate"})
        QCOMPARE(call(QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.kde.StatusNotifierItem"), QLatin1String(method), {5, 5})
                     .type(),
                 QDBusMessage::ReplyMessage);
    // Time for a wrong effect of the two clicks to show. The sum stays at 3: two triggers of the
    // first entry and one of quit.
    QTest::qWait(50);
    QCOMPARE(show.size() + quit.size(), 3);
    // The host draws the menu from the layout, so the application must not open its own.
    QVERIFY(!menu_->isVisible());
}

// Makes a QApplication, which the menu and the icon need. The moc file is included below because
// the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TrayIconTest)
#include "tray_icon_test.moc"
