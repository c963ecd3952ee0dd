// SPDX-License-Identifier: MIT
#include "platform/desktop/out_of_sight.h"
#include "platform/desktop/placement.h"
#include "schedule/alert_sink.h"
#include "windows_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <string>
#include <vector>

// The alert window as a window: lines, showing, banner, closing, stacking, and the main window
// out of sight. The sound and the tick's rules are window_logic_tests' own.
class AlertWindowTest : public QObject, WindowsFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstAlertShowsTheCollapsedBannerAndMovesTheMainWindowAway();
    void twoAlertsInOnePassShowTheWindowOnceWithTwoLines();
    void alertWhileShownAddsItsLineWithoutRestartingTheSound();
    void bannerClickUnfoldsAndFolds();
    void closingEmptiesTheTextAndKeepsPlaceAndHeight();
    void activatingTheMainWindowHidesTheAlertButKeepsItsLines();
    void withoutASoundTheAlertStillShows();
    void theKeyboardIsJudgedBeforeTheMainWindowGoes();
    void minimisedMainWindowIsLeftMinimisedAndInPlace();
    void mainWindowKeptOnScreenByTheWindowManagerIsMinimised();
    void mainWindowShownAgainSoonAfterAnAlertStaysShown();
    void hiddenMainWindowStaysHidden();
    void ticksKeepTheWindowInFrontWithoutActivatingIt();
    void everyAlertBringsTheWindowToTheFront();
    void theTickRunsFromEachShowingUntilTheSoundIsStopped();
    void aCloseStopsTheSoundOnceItsEventIsDoneNotAtTheNextTick();

private:
    void activateMainWindow();
    // Lets the wait for the window manager's answer to the out-of-sight move run out, as it does
    // a second after the move.
    void letTheAnswerWaitRunOut();
};

void AlertWindowTest::init() {
    // The windows come first: the answer wait is set through the OutOfSight of this form1, so it
    // has to be set again for every test.
    createWindows();
    // The wait runs out at the next turn of the event loop instead of a second later.
    platform::OutOfSight::Of(*form1).SetAnswerWait(std::chrono::milliseconds(0));
}

void AlertWindowTest::cleanup() {
    destroyWindows();
}

// The end of the wait may leave events pending. The further turn of the event loop handles them,
// so that the caller sees the window as it finally stays.
void AlertWindowTest::letTheAnswerWaitRunOut() {
    QTRY_VERIFY(!platform::OutOfSight::Of(*form1).AwaitingAnswer());
    QTest::qWait(0);
}

// The event goes straight to the window, so the test does not depend on whether the platform
// grants activation. sendEvent() returns once the event is handled, which lets callers check the
// result at once and keeps the event on the stack valid.
void AlertWindowTest::activateMainWindow() {
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form1.get(), &activate);
}

void AlertWindowTest::firstAlertShowsTheCollapsedBannerAndMovesTheMainWindowAway() {
    // The sound file is opened along with the windows, before any alert is due.
    QCOMPARE(player.openedFile, std::filesystem::path("/opt/quorlin/sound.mp3"));
    QVERIFY(form2->isHidden());
    addTask("0", "2", QStringLiteral("开会"));
    // Taken before the alert, because the move out of sight may change only the vertical position.
    const int mainLeft = form1->x();
    form1->Timer2Timer();

    QVERIFY(form2->isVisible());
    QCOMPARE(form2->windowTitle(), QStringLiteral("Timer Message!"));
    QCOMPARE(form2->ContentHeight(), TForm2::CollapsedHeight);
    QCOMPARE(form2->width(), TForm2::ContentWidth + 2 * TForm2::Margin);
    // An alert's line starts with the date in the system's short format and ends with three spaces
    // and the task.
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QVERIFY2(form2->AlertText().startsWith(date), qPrintable(form2->AlertText()));
    QVERIFY(form2->AlertText().endsWith(QStringLiteral("   开会")));
    QVERIFY(!form2->AlertText().contains(QLatin1Char('\n')));
    QCOMPARE(form2->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
    const QRect workArea = form2->screen()->availableGeometry();
    // The offscreen platform's fake frame leaves the window off by its 2-px border.
    QVERIFY(qAbs(form2->frameGeometry().center().x() - workArea.center().x()) <= 2);
    QVERIFY(qAbs(form2->frameGeometry().center().y() - workArea.center().y()) <= 2);

    // Out of sight means moved above the screen, not hidden: the window still counts as visible.
    QCOMPARE(form1->pos().y(), -1000);
    QCOMPARE(form1->x(), mainLeft);
    QVERIFY(form1->isVisible());
    QCOMPARE(player.plays, 1);
    // Slots are numbered from 1 here. The suffix on the task's text marks that its alert has been
    // given.
    QCOMPARE(form1->Tasks().SlotAt(1).TaskText, "开会" + std::string(schedule::DoneSuffix));
}

// The 2-minute tasks are due in the first pass and the 3-minute one only in the second. The window
// therefore gets "first" and "second", in the order they were added, and the sound starts once for
// both.
void AlertWindowTest::twoAlertsInOnePassShowTheWindowOnceWithTwoLines() {
    addTask("0", "2", QStringLiteral("first"));
    addTask("0", "3", QStringLiteral("later"));
    addTask("0", "2", QStringLiteral("second"));
    form1->Timer2Timer();
    const QStringList lines = form2->AlertText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral("   first")));
    QVERIFY(lines[1].endsWith(QStringLiteral("   second")));
    QCOMPARE(player.plays, 1);
}

void AlertWindowTest::alertWhileShownAddsItsLineWithoutRestartingTheSound() {
    addTask("0", "2", QStringLiteral("one"));
    addTask("0", "3", QStringLiteral("two"));
    form1->Timer2Timer();
    // The second pass makes "two" due while the window is still open from the first, so plays must
    // stay at 1.
    form1->Timer2Timer();
    QCOMPARE(form2->AlertText().split(QLatin1Char('\n')).size(), 2);
    QVERIFY(form2->AlertText().endsWith(QStringLiteral("   two")));
    QCOMPARE(player.plays, 1);
}

void AlertWindowTest::bannerClickUnfoldsAndFolds() {
    addTask("0", "2", QStringLiteral("x"));
    form1->Timer2Timer();
    auto *banner = form2->findChild<QLabel *>(QStringLiteral("Panel1"));
    QCOMPARE(banner->text(), QStringLiteral("定时任务已到，鼠标点这里查看详细！"));
    // Unfolding has to grow the window from its top left corner, without moving the banner away
    // from under the pointer.
    const QPoint topLeft = form2->pos();
    QTest::mouseClick(banner, Qt::LeftButton);
    QCOMPARE(form2->ContentHeight(), TForm2::ExpandedHeight);
    QCOMPARE(form2->pos(), topLeft);
    QTest::mouseClick(form2->findChild<QWidget *>(QStringLiteral("Memo1"))->parentWidget(),
                      Qt::LeftButton, {}, QPoint(2, 2)); // the margin does nothing
    QCOMPARE(form2->ContentHeight(), TForm2::ExpandedHeight);
    QTest::mouseClick(banner, Qt::LeftButton);
    QCOMPARE(form2->ContentHeight(), TForm2::CollapsedHeight);
}

void AlertWindowTest::closingEmptiesTheTextAndKeepsPlaceAndHeight() {
    addTask("0", "2", QStringLiteral("old"));
    addTask("0", "3", QStringLiteral("new"));
    form1->Timer2Timer();
    form2->Panel1Click();
    form2->move(40, 50);
    // Read back rather than taken as (40, 50), since the platform may place the window slightly
    // differently.
    const QPoint place = form2->pos();
    const WId nativeWindow = form2->winId();
    form2->close();
    QVERIFY(form2->isHidden());
    QVERIFY(form2->AlertText().isEmpty());

    // "new" is due in this second pass. No line break in the text means that it stands alone and
    // that closing removed "old".
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    QCOMPARE(form2->winId(), nativeWindow); // hidden and shown, never made anew
    QCOMPARE(form2->pos(), place);
    QCOMPARE(form2->ContentHeight(), TForm2::ExpandedHeight);
    QVERIFY(form2->AlertText().endsWith(QStringLiteral("   new")));
    QCOMPARE(form2->AlertText().count(QLatin1Char('\n')), 0);
}

// Hiding by activation differs from closing: the text survives, so the next alert adds a second
// line below "old".
void AlertWindowTest::activatingTheMainWindowHidesTheAlertButKeepsItsLines() {
    addTask("0", "2", QStringLiteral("old"));
    addTask("0", "3", QStringLiteral("new"));
    form1->Timer2Timer();
    activateMainWindow();
    QVERIFY(form2->isHidden());
    form1->Timer2Timer();
    const QStringList lines = form2->AlertText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral("   old")));
}

// Taken out of sight, the main window loses the focus to another program's window; the alert
// is to take the keyboard all the same when the user was working in the program.
void AlertWindowTest::theKeyboardIsJudgedBeforeTheMainWindowGoes() {
    struct FocusMovesOn : QObject {
        FakeStacking &stacking;
        explicit FocusMovesOn(FakeStacking &s)
            : stacking(s) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Move || event->type() == QEvent::WindowStateChange)
                stacking.programHasTheKeyboard = false;
            return false;
        }
    } windowManager(stacking);
    form1->installEventFilter(&windowManager);
    addTask("0", "2", QStringLiteral("at work"));
    form1->Timer2Timer();
    form1->removeEventFilter(&windowManager);
    QVERIFY(form2->isVisible());
    QVERIFY(stacking.tookKeyboard);

    // Working in another program, the user keeps the keyboard.
    form2->close();
    addTask("0", "2", QStringLiteral("elsewhere"));
    stacking.programHasTheKeyboard = false;
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    QVERIFY(!stacking.tookKeyboard);
}

void AlertWindowTest::withoutASoundTheAlertStillShows() {
    // The alert window goes first because it was built on the player that is replaced next. The
    // new one is made with a player that fails to open its file.
    form2.reset();
    player = FakePlayer();
    player.openFailure = "找不到提示音文件";
    // Drops what the first set of windows may have reported, so that the comparison below sees the
    // new window's report alone.
    dialogs.errorReports.clear();
    form2 = std::make_unique<TForm2>(*form1, player, dialogs, stacking, "missing.mp3");
    // The main window delivers alerts through the window attached to it, and the one attached
    // before has been destroyed.
    form1->AttachAlertWindow(*form2);
    QCOMPARE(dialogs.errorReports, std::vector<std::string>{"找不到提示音文件"});

    addTask("0", "2", QStringLiteral("silent"));
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    // One tick with the window shown and one with it closed: neither may report the missing sound
    // again, so the count stays at the single report from construction.
    form2->Timer1Timer();
    form2->close();
    form2->Timer1Timer();
    QCOMPARE(dialogs.errorReports.size(), std::size_t(1));
    QCOMPARE(form1->Tasks().SlotAt(1).TaskText, "silent" + std::string(schedule::DoneSuffix));
}

// Moving a minimised window would make the X11 toolkit map it again, and the window manager
// would activate it, which hides the alert window.
void AlertWindowTest::minimisedMainWindowIsLeftMinimisedAndInPlace() {
    addTask("0", "2", QStringLiteral("x"));
    form1->showMinimized();
    const QPoint place = form1->pos();
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    // The alert itself comes to the front as usual; only the main window is left alone.
    QCOMPARE(stacking.broughtToFront, 1);
    QVERIFY(form1->isMinimized());
    QCOMPARE(form1->pos(), place);
}

void AlertWindowTest::mainWindowKeptOnScreenByTheWindowManagerIsMinimised() {
    addTask("0", "2", QStringLiteral("x"));
    form1->Timer2Timer();
    // The offscreen place is accepted at first. The test then plays the window manager and moves
    // the window back to -353, which must be taken as a refusal and answered by minimising.
    QCOMPARE(form1->y(), -1000);
    // The window manager's answer: clamped so that a strip of the window stays on the screen.
    form1->move(form1->x(), -353);
    // Retried, because the window is minimised from the event loop and not within the move. Qt
    // goes on calling a minimised window visible, hence the next check.
    QTRY_VERIFY(form1->isMinimized());
    QVERIFY(form1->isVisible());
    QVERIFY(form2->isVisible());

    // Asking for the window again has to undo the minimising as well as the place.
    form1->N1Click();
    QVERIFY(!form1->isMinimized());
    QTRY_COMPARE(form1->pos(), platform::CentredOnDesktop(platform::DesktopRect(),
                                                          form1->frameGeometry().size()));
}

void AlertWindowTest::mainWindowShownAgainSoonAfterAnAlertStaysShown() {
    addTask("0", "2", QStringLiteral("x"));
    addTask("0", "3", QStringLiteral("y"));
    form1->Timer2Timer();
    // The user asks for the window right after the alert, before the test lets the event loop run
    // and end the wait. That wait must not minimise the window now.
    form1->N1Click();
    // The window manager's answer to the centring comes later, as a move of its own.
    QMoveEvent answer(form1->pos(), form1->pos());
    // Old and new position are the same, so the event changes nothing by itself. It must not be
    // mistaken for a refusal of the off-screen place.
    QApplication::sendEvent(form1.get(), &answer);
    letTheAnswerWaitRunOut();
    QVERIFY(!form1->isMinimized());
    QCOMPARE(form1->pos(),
             platform::CentredOnDesktop(platform::DesktopRect(), form1->frameGeometry().size()));
    // Where the off-screen place holds, nothing more happens to the window.
    form1->Timer2Timer();
    letTheAnswerWaitRunOut();
    // "y" was due in this pass, so the window has moved away again. A negative bottom edge shows
    // that the whole frame lies above the screen.
    QVERIFY(form1->frameGeometry().bottom() < 0);
    QVERIFY(!form1->isMinimized());
}

void AlertWindowTest::hiddenMainWindowStaysHidden() {
    addTask("0", "2", QStringLiteral("x"));
    form1->close();
    QVERIFY(form1->isHidden());
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    // The hidden window is moved as well, but the move and the end of the wait must neither show
    // nor minimise it.
    QCOMPARE(form1->y(), -1000);
    letTheAnswerWaitRunOut();
    QVERIFY(form1->isHidden());
    QVERIFY(!form1->isMinimized());
}

void AlertWindowTest::ticksKeepTheWindowInFrontWithoutActivatingIt() {
    // Before the first alert the window is hidden, and a tick must not touch the stacking.
    form2->Timer1Timer();
    QCOMPARE(stacking.keptInFront, 0);
    addTask("0", "2", QStringLiteral("x"));
    form1->Timer2Timer();
    QCOMPARE(stacking.broughtToFront, 1);
    for (int tick = 0; tick < 5; ++tick)
        form2->Timer1Timer();
    // The alert accounts for the one bringing to the front. The five ticks add only to
    // keptInFront, which does not activate the window.
    QCOMPARE(stacking.keptInFront, 5);
    QCOMPARE(stacking.broughtToFront, 1);
    // Minimised, the window still counts as shown: the tick goes on looking after it.
    form2->showMinimized();
    form2->Timer1Timer();
    QCOMPARE(stacking.keptInFront, 6);
    // Compared as a difference, because ticks before this point may already have stopped the
    // player.
    const int stopsWhileShown = player.stops;
    form2->close();
    form2->Timer1Timer();
    QCOMPARE(stacking.keptInFront, 6);
    QCOMPARE(player.stops, stopsWhileShown + 1); // hidden, the tick stops the sound
}

void AlertWindowTest::everyAlertBringsTheWindowToTheFront() {
    addTask("0", "2", QStringLiteral("x"));
    addTask("0", "3", QStringLiteral("y"));
    form1->Timer2Timer();
    form2->showMinimized();
    form1->Timer2Timer();
    // One for each alert. The second also restores the minimised window, yet plays stays at 1
    // because the window was never closed in between.
    QCOMPARE(stacking.broughtToFront, 2);
    QVERIFY(!form2->isMinimized());
    QVERIFY(form2->isVisible());
    QCOMPARE(player.plays, 1);
}

// An idle program is not woken five times a second by a window nobody sees.
void AlertWindowTest::theTickRunsFromEachShowingUntilTheSoundIsStopped() {
    auto *tick = form2->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(tick);
    // No alert has been shown yet, so the timer is still at rest.
    QVERIFY(!tick->isActive());
    addTask("0", "2", QStringLiteral("x"));
    form1->Timer2Timer();
    QVERIFY(tick->isActive());
    QCOMPARE(tick->interval(), 200);
    form2->showMinimized();
    // Called directly instead of waiting 200 ms. A minimised window counts as shown, so this tick
    // must leave the timer running.
    form2->Timer1Timer();
    QVERIFY(tick->isActive());
    form2->close();
    QVERIFY(tick->isActive()); // the next tick stops the sound
    // Closing leaves one tick to come. That tick stops the sound and then the timer, and the two
    // checks after it look for both.
    const int stopsWhileShown = player.stops;
    form2->Timer1Timer();
    QCOMPARE(player.stops, stopsWhileShown + 1);
    QVERIFY(!tick->isActive());

    // With 2 minutes "y" is due in the very next pass, and this new showing has to start the timer
    // again.
    addTask("0", "2", QStringLiteral("y"));
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    QVERIFY(tick->isActive());
}

// The close's own event ends before the sound stops, so that a window shown again by that same
// event plays on; the stop then comes at once rather than at the next tick, up to 200 ms away.
void AlertWindowTest::aCloseStopsTheSoundOnceItsEventIsDoneNotAtTheNextTick() {
    addTask("0", "2", QStringLiteral("x"));
    addTask("0", "3", QStringLiteral("y"));
    form1->Timer2Timer();
    const int stops = player.stops;
    form2->close();
    QCOMPARE(player.stops, stops);
    QCoreApplication::processEvents(); // no 200-ms tick is due yet
    QCOMPARE(player.stops, stops + 1);

    form1->Timer2Timer(); // shown again
    const int plays = player.plays;
    form2->close();
    form2->show(); // within the same event
    QCoreApplication::processEvents();
    QCOMPARE(player.stops, stops + 1);
    QVERIFY(player.plays > plays);
}

QTEST_MAIN(AlertWindowTest)
#include "alert_window_test.moc"
