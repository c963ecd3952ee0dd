// SPDX-License-Identifier: MIT
#include "platform/desktop/qt_platform.h"
#include "platform/desktop/window_stacking.h"
#include "platform/services/caret_blink.h"
#include "platform/services/date_time_text.h"
#include "platform/services/dialogs.h"
#include "platform/services/held_keys.h"
#include "platform/widgets/up_down.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <optional>

// Checks the desktop adapters on a running QApplication: date texts, message boxes, held keys, the
// XWayland choice, the spinner, the resting caret and the policy for staying in front. The box
// calls return once the box is closed, so a test first arms whenBoxOpens(), whose timer fires
// inside the box's own event loop, looks at the box and closes it. Repeated keys are imitated by
// sendReleaseAndPressAt(), which the box test and the held-key test share. Tests with a _data slot
// run once per row. The session test changes the process environment and puts it back before it
// checks the result.
class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Notices and error reports use the application name as their
    // caption, and several checks compare against it.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("30Quorlin")); }

    void dateTimeText_data();
    void dateTimeText();
    void noticeHasNoIconAndOneOkButtonForEnterAndEsc();
    void noticeBelongsToTheActiveWindow();
    void boxesIgnoreTheRepeatsOfAKeyHeldDown();
    void heldKeyRepeatsAreToldFromFreshPresses();
    void errorReportShowsTheMessageOnceWhileItIsOpen();
    void questionPreselectsNo();
    void everyBoxIsWideEnoughForItsCaption_data();
    void everyBoxIsWideEnoughForItsCaption();
    void waylandSessionsRunThroughXWayland_data();
    void waylandSessionsRunThroughXWayland();
    void upDownStepsWithinItsRangeWithoutValidatingTyping();
    void caretRestsWhenLeftAloneAndBlinksAgainOnInput();
    void keepInFrontEscalatesOncePerCover_data();
    void keepInFrontEscalatesOncePerCover();

private:
    // A repeat of a held key as X11 reports it without detectable auto-repeat.
    static void sendReleaseAndPressAt(QWidget &widget, Qt::Key key, quint64 time) {
        // The release goes first and the press carries the same timestamp. The equal times are
        // what tells a repeat from a key pressed anew.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        release.setTimestamp(time);
        QApplication::sendEvent(&widget, &release);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        press.setTimestamp(time);
        QApplication::sendEvent(&widget, &press);
    }
    // Runs `inspect` on the next modal box once it is open.
    void whenBoxOpens(std::function<void(QMessageBox &)> inspect);
};

void PlatformTest::dateTimeText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    const QDate date(2026, 3, 5);
    QTest::newRow("24-hour clock, two-digit hour")
        << "de_DE" << QDateTime(date, QTime(9, 5, 7)) << "05.03.26 09:05:07";
    // The 999 milliseconds are dropped, not rounded up to 9:05:08.
    QTest::newRow("12-hour clock, designator behind")
        << "en_US" << QDateTime(date, QTime(21, 5, 7, 999)) << "3/5/26 9:05:07 PM";
    QTest::newRow("noon counts as 12 PM")
        << "en_US" << QDateTime(date, QTime(12, 0, 0)) << "3/5/26 12:00:00 PM";
    // Half past midnight is hour 12 on a 12-hour clock, and Korean puts the designator before the
    // time.
    QTest::newRow("12-hour clock, designator in front")
        << "ko_KR" << QDateTime(date, QTime(0, 30, 0))
        << QStringLiteral("26. 3. 5. 오전 12시 30분 0초");
    // Midnight is judged by whole seconds: half a second past it still shows no time.
    QTest::newRow("midnight shows the date alone")
        << "en_US" << QDateTime(date, QTime(0, 0, 0, 500)) << "3/5/26";
    // The first full second brings the time back, with its zeros.
    QTest::newRow("one second past midnight")
        << "de_DE" << QDateTime(date, QTime(0, 0, 1)) << "05.03.26 00:00:01";
}

void PlatformTest::dateTimeText() {
    QFETCH(QString, locale);
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(platform::DateTimeText(moment, QLocale(locale)), text);
}

void PlatformTest::whenBoxOpens(std::function<void(QMessageBox &)> inspect) {
    // Armed before the box exists. The timer does not fire until an event loop runs, which happens
    // inside the blocking call that opens the box.
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The box may be created but not yet on screen; then the next tick looks again.
        if (!box || !box->isVisible())
            return;
        // deleteLater() takes effect after control is back in the event loop, so `inspect`, which
        // this lambda owns, lasts until it has returned.
        poll->deleteLater();
        // Stopped before `inspect` runs, as that may open another box with its own event loop, in
        // which this timer would fire again.
        poll->stop();
        inspect(*box);
    });
    poll->start(10);
}

void PlatformTest::noticeHasNoIconAndOneOkButtonForEnterAndEsc() {
    platform::QtDialogs dialogs;
    // With a single button both keys must close the box, Enter as its default and Esc as its way
    // out.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool seen = false;
        whenBoxOpens([&](QMessageBox &box) {
            seen = true;
            QCOMPARE(box.text(), QStringLiteral("任务添加成功！"));
            QCOMPARE(box.windowTitle(), QStringLiteral("30Quorlin"));
            QCOMPARE(box.icon(), QMessageBox::NoIcon);
            QCOMPARE(box.buttons().size(), 1);
            QCOMPARE(box.buttons().first()->text(), QStringLiteral("OK"));
            QTest::keyClick(&box, key);
        });
        dialogs.ShowNotice("任务添加成功！");
        // Checks made inside the callback prove nothing if it did not run, so that is checked on
        // its own.
        QVERIFY(seen);
    }
}

// A box that belongs to no window is moved beside the focused one by some window managers.
void PlatformTest::noticeBelongsToTheActiveWindow() {
    QWidget mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    // The notice takes the window that is active when it opens as its owner, so the activation has
    // to be complete first.
    QTRY_VERIFY(mainWindow.isActiveWindow());
    const QWindow *owner = nullptr;
    whenBoxOpens([&](QMessageBox &box) {
        // Read while the box is open, since its native window is gone once the notice returns. A
        // null owner would mean that the box belongs to no window.
        owner = box.windowHandle()->transientParent();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    platform::QtDialogs().ShowNotice("任务添加成功！");
    QCOMPARE(owner, mainWindow.windowHandle());
}

// Enter held in the task field adds the task and opens the notice; the key's repeats must not
// close it before the user has seen it. A fresh press still does.
void PlatformTest::boxesIgnoreTheRepeatsOfAKeyHeldDown() {
    platform::QtDialogs dialogs;
    bool stayedOpen = false;
    whenBoxOpens([&](QMessageBox &box) {
        // Each of these keys could close the box through its button. They are sent in both forms a
        // repeat can take: flagged by Qt, and as a release and a press at one time.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
            QKeyEvent flagged(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(box.focusWidget(), &flagged);
            sendReleaseAndPressAt(*box.focusWidget(), key, 5000);
        }
        // Recorded before the fresh Enter that closes the box, since afterwards it is hidden in
        // either case.
        stayedOpen = box.isVisible();
        QTest::keyClick(box.focusWidget(), Qt::Key_Return);
    });
    dialogs.ShowNotice("任务添加成功！");
    QVERIFY(stayedOpen);
}

// X11's repeats of a held key, when Qt does not flag them: a release and a press at one time.
void PlatformTest::heldKeyRepeatsAreToldFromFreshPresses() {
    QWidget widget;
    // Asks about a press without delivering it to a widget, so the releases that count here are
    // those sent by sendReleaseAndPressAt().
    const auto pressAt = [](Qt::Key key, quint64 time, bool flagged = false) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), flagged);
        press.setTimestamp(time);
        return platform::IsHeldKeyRepeat(press);
    };
    QVERIFY(!pressAt(Qt::Key_Return, 1000));
    // Qt's own flag is enough, without a release before it.
    QVERIFY(pressAt(Qt::Key_Return, 1000, true));
    sendReleaseAndPressAt(widget, Qt::Key_Return, 1040);
    // Return was released at 1040 and is pressed at 1040, so it is a repeat. At 1200 the times
    // differ, and for Escape the key does.
    QVERIFY(pressAt(Qt::Key_Return, 1040));
    QVERIFY2(!pressAt(Qt::Key_Return, 1200), "released, then pressed again later");
    QVERIFY2(!pressAt(Qt::Key_Escape, 1040), "another key at the same moment");
}

void PlatformTest::errorReportShowsTheMessageOnceWhileItIsOpen() {
    platform::QtDialogs dialogs;
    QStringList shown;
    whenBoxOpens([&](QMessageBox &first) {
        shown.append(first.text());
        QCOMPARE(first.icon(), QMessageBox::Critical);
        QCOMPARE(first.windowTitle(), QStringLiteral("30Quorlin"));
        // The same failure again while its report waits: no second box.
        dialogs.ShowErrorReport("''abc'' is not a valid integer value");
        // Armed directly before the call that opens the second box. By the first tick that box is
        // the active modal one, so the callback does not get the first box again.
        whenBoxOpens([&](QMessageBox &second) {
            shown.append(second.text());
            second.accept();
        });
        // Returns after the second box has closed, so the first one is closed last.
        dialogs.ShowErrorReport("other failure");
        first.accept();
    });
    dialogs.ShowErrorReport("''abc'' is not a valid integer value");
    // The report adds a full stop to the message. Two entries, not three, show that the repeated
    // failure opened no box.
    QCOMPARE(shown, (QStringList{"''abc'' is not a valid integer value.", "other failure."}));

    whenBoxOpens([&](QMessageBox &again) {
        shown.append(again.text());
        again.accept();
    });
    dialogs.ShowErrorReport("''abc'' is not a valid integer value");
    QCOMPARE(shown.size(), 3); // once closed, the same failure is reported again
}

void PlatformTest::questionPreselectsNo() {
    platform::QtDialogs dialogs;
    whenBoxOpens([](QMessageBox &box) {
        QCOMPARE(box.windowTitle(), QStringLiteral("退出确认"));
        QCOMPARE(box.text(), QStringLiteral("确实要退出本程序么？       "));
        QCOMPARE(box.icon(), QMessageBox::Question);
        // No is preselected, so an Enter pressed without reading does not end the program.
        QCOMPARE(box.defaultButton(), box.button(QMessageBox::No));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    // Enter chose the default, No, which comes back as false. The Yes clicked below comes back as
    // true.
    QVERIFY(!dialogs.AskYesNo("退出确认", "确实要退出本程序么？       "));
    whenBoxOpens([](QMessageBox &box) { box.button(QMessageBox::Yes)->click(); });
    QVERIFY(dialogs.AskYesNo("退出确认", "?"));
}

void PlatformTest::everyBoxIsWideEnoughForItsCaption_data() {
    // Selects the call made below: 0 for a notice, 1 for an error report, 2 for a question.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("notice") << 0 << QStringLiteral("30Quorlin");
    QTest::newRow("error report with a short message") << 1 << QStringLiteral("30Quorlin");
    QTest::newRow("question") << 2 << QStringLiteral("退出确认");
}

// A title bar holds the caption and, under openbox, an icon and three buttons that take some
// 80 px (a 127-px notice showed "3..."). Measured in a bold title font, the caption must fit
// with that room to spare.
void PlatformTest::everyBoxIsWideEnoughForItsCaption() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    constexpr int OpenboxButtonsAndIcon = 80;
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    // A caption 70 px wide would need a box of at least 150 px.
    const int needed = QFontMetrics(titleFont).horizontalAdvance(caption) + OpenboxButtonsAndIcon;
    int width = 0;
    whenBoxOpens([&](QMessageBox &box) {
        QCOMPARE(box.windowTitle(), caption);
        // Taken while the box is open, after its layout has settled its size.
        width = box.width();
        box.buttons().first()->click();
    });
    platform::QtDialogs dialogs;
    // Only the question is given its caption; the other two take the application name, which is
    // what their rows expect.
    if (kind == 0)
        dialogs.ShowNotice("任务添加成功！");
    else if (kind == 1)
        dialogs.ShowErrorReport("x");
    else
        dialogs.AskYesNo(caption.toStdString(), "?");
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 px wide, %2 px needed for \"%3\"")
                                             .arg(width)
                                             .arg(needed)
                                             .arg(caption)));
}

void PlatformTest::waylandSessionsRunThroughXWayland_data() {
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("chosenPlatform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("xwayland");
    const QString wl = QStringLiteral("wayland-0");
    const QString x = QStringLiteral(":0");
    const QStringList none;
    // A Wayland display or the session type "wayland" is enough to recognise the session, but
    // X11's DISPLAY must be set too, or there is no XWayland to run through.
    QTest::newRow("Wayland with XWayland") << wl << "" << x << "" << none << true;
    QTest::newRow("Wayland session type, XWayland") << ""
                                                    << "wayland" << x << "" << none << true;
    QTest::newRow("both, session type too") << wl << "wayland" << x << "" << none << true;
    QTest::newRow("Wayland without XWayland") << wl << "wayland"
                                              << ""
                                              << "" << none << false;
    QTest::newRow("X11 session") << ""
                                 << "x11" << x << "" << none << false;
    QTest::newRow("X11, no session type") << ""
                                          << "" << x << "" << none << false;
    QTest::newRow("no display at all") << ""
                                       << ""
                                       << ""
                                       << "" << none << false;
    // A platform the user has chosen is left alone, be it a single name or a list, in the
    // environment or on the command line.
    QTest::newRow("user chose wayland") << wl << "wayland" << x << "wayland" << none << false;
    QTest::newRow("user chose a list") << wl << "" << x << "wayland;xcb" << none << false;
    QTest::newRow("-platform argument")
        << wl << "" << x << "" << QStringList{"-platform", "wayland"} << false;
    QTest::newRow("--platform argument")
        << wl << "" << x << "" << QStringList{"--platform", "wayland"} << false;
    // The option has to match as a whole: this one merely begins like -platform and must not count
    // as a choice.
    QTest::newRow("-platformtheme is no platform")
        << wl << "" << x << "" << QStringList{"-platformtheme", "gtk3"} << true;
}

// Read from the real environment and command line, as the program does before Qt starts.
void PlatformTest::waylandSessionsRunThroughXWayland() {
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(QString, display);
    QFETCH(QString, chosenPlatform);
    QFETCH(QStringList, arguments);
    QFETCH(bool, xwayland);
    const std::pair<const char *, QString> variables[] = {{"WAYLAND_DISPLAY", waylandDisplay},
                                                          {"XDG_SESSION_TYPE", sessionType},
                                                          {"DISPLAY", display},
                                                          {"QT_QPA_PLATFORM", chosenPlatform}};
    // An optional tells a variable that was not set from one set to an empty text, so each can be
    // put back as it was.
    QList<std::pair<const char *, std::optional<QByteArray>>> saved;
    for (const auto &[name, value] : variables) {
        saved.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        // An empty column stands for a variable that is not set.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    QList<QByteArray> argumentBytes{QByteArrayLiteral("-platform")};
    for (const QString &argument : arguments)
        argumentBytes.append(argument.toUtf8());
    // argv[0] is the program's name, which here reads like an option: it must not count.
    std::vector<char *> argv;
    // argv points into these byte arrays, so the list must not change or go away while argv is in
    // use.
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    const platform::SessionEnvironment session =
        platform::SessionEnvironment::OfProcess(int(argv.size()), argv.data());
    // Restored before the check, because a failing QCOMPARE returns at once and would leave the
    // changed environment to the tests that follow.
    for (const auto &[name, value] : saved)
        value ? qputenv(name, *value) : qunsetenv(name);
    QCOMPARE(platform::RunThroughXWayland(session), xwayland);
}

void PlatformTest::upDownStepsWithinItsRangeWithoutValidatingTyping() {
    QLineEdit field(QStringLiteral("0"));
    platform::UpDown spinner(field, 0, 59);
    const QList<QToolButton *> arrows = spinner.findChildren<QToolButton *>();
    QCOMPARE(arrows.size(), 2);
    // The arrows are told apart by their type, so the order in which findChildren() returns them
    // does not matter.
    QToolButton *up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
    QToolButton *down = up == arrows[0] ? arrows[1] : arrows[0];

    down->click();
    QCOMPARE(field.text(), QStringLiteral("0")); // stops at the bottom, no wrap
    up->click();
    up->click();
    QCOMPARE(field.text(), QStringLiteral("2"));
    // The arrow keys step the value while the focus is in the field, just as the buttons do.
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(field.text(), QStringLiteral("3"));
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(field.text(), QStringLiteral("2"));

    field.setText(QStringLiteral("75")); // typed numbers are not limited
    QCOMPARE(field.text(), QStringLiteral("75"));
    // Stepping up from 75 lands on 59: the result is held to the range, although the typed text
    // was not.
    up->click();
    QCOMPARE(field.text(), QStringLiteral("59"));
    field.setText(QStringLiteral("abc"));
    down->click();
    QCOMPARE(field.text(), QStringLiteral("58")); // steps on from where the arrows left it
}

void PlatformTest::caretRestsWhenLeftAloneAndBlinksAgainOnInput() {
    // A rate of 0 means no blinking. If the user's own rate were 0, resting and blinking could not
    // be told apart below.
    const int userRate = QApplication::cursorFlashTime();
    QVERIFY(userRate > 0);
    QLineEdit field;
    field.show();
    {
        // The 50 milliseconds keep the test short. The object lives in this block, so that its
        // destruction can be checked after it.
        const platform::CaretBlinkTimeout caretBlink(std::chrono::milliseconds(50));
        QTRY_COMPARE(QApplication::cursorFlashTime(), 0);
        QTest::keyClick(&field, Qt::Key_A);
        // Checked without waiting: input must bring the blinking back at once, while the rest
        // comes after the timeout.
        QCOMPARE(QApplication::cursorFlashTime(), userRate);
        QTRY_COMPARE(QApplication::cursorFlashTime(), 0);
        QTest::mouseClick(&field, Qt::LeftButton);
        QCOMPARE(QApplication::cursorFlashTime(), userRate);
        // Ends the block with the caret at rest, so the rate found afterwards must have been
        // restored by the destructor.
        QTRY_COMPARE(QApplication::cursorFlashTime(), 0);
    }
    // Gone, it leaves the user's rate behind.
    QCOMPARE(QApplication::cursorFlashTime(), userRate);
}

void PlatformTest::keepInFrontEscalatesOncePerCover_data() {
    // Each check as the windows covering ours (letters, "-" for none), then the step taken:
    // R restack, A activate, . nothing; a trailing "+" when the next check must look again.
    QTest::addColumn<QString>("checks");
    QTest::newRow("in front") << "-. -.";
    QTest::newRow("restack helps") << "a:R+ -. -.";
    QTest::newRow("restack fails, activation helps") << "a:R+ a:A+ -.";
    // After one restack and one activation the same cover is left alone, so two windows that both
    // insist on the front do not fight forever.
    QTest::newRow("a window kept in front regardless") << "a:R+ a:A+ a:. a:. a:.";
    // With b added the set of covers differs from the one given up on, so both steps are tried
    // again, once each.
    QTest::newRow("a new cover after giving up") << "a:R+ a:A+ a:. ab:R+ ab:A+ ab:.";
    // The cover changed from a to b before activation was tried, so b gets a restack of its own
    // first.
    QTest::newRow("covers change while waiting") << "a:R+ b:R+ b:A+ -.";
    // A check without covers forgets the earlier attempts, so the same window covering again
    // starts with a restack.
    QTest::newRow("cleared, then covered again") << "a:R+ a:A+ -. a:R+";
}

void PlatformTest::keepInFrontEscalatesOncePerCover() {
    QFETCH(QString, checks);
    // One policy serves the whole row, since each step depends on the checks before it.
    platform::KeepInFrontPolicy policy;
    using Step = platform::KeepInFrontPolicy::Step;
    for (const QString &check : checks.split(QLatin1Char(' '))) {
        const QStringList parts = check.split(QLatin1Char(':'));
        const QString covers = parts.size() == 2 ? parts[0] : QString();
        // "a:R+" splits into the cover "a" and the expectation "R+". "-." has no colon, so the
        // covers stay empty and the text after the dash is what is expected.
        QString expected = parts.size() == 2 ? parts[1] : check.mid(1);
        const bool awaiting = expected.endsWith(QLatin1Char('+'));
        expected.remove(QLatin1Char('+'));
        // The letters' character codes stand in for window ids; the policy needs them only to tell
        // one set of covers from another.
        platform::KeepInFrontPolicy::Covers windows;
        for (const QChar letter : covers)
            windows.push_back(letter.unicode());
        const Step step = policy.Next(windows);
        const QString taken = step == Step::Restack    ? QStringLiteral("R")
                              : step == Step::Activate ? QStringLiteral("A")
                                                       : QStringLiteral(".");
        // The step and the wait marker are compared as one text, so a failure shows both, such as
        // "R+" against "A+".
        QCOMPARE(taken + QLatin1String(policy.AwaitingOutcome() ? "+" : ""),
                 expected + QLatin1String(awaiting ? "+" : ""));
    }
}

QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
