// SPDX-License-Identifier: MIT
#include "platform/desktop/placement.h"
#include "windows_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the main window with simulated keys, clicks and pastes, then checks what reached the task
// table, the list widget, the alert window and the fakes for dialogs, tray and stacking. The
// fixture's windows are created in init() and destroyed in cleanup(), around every test. Time is
// mostly advanced by hand: Timer2Timer() counts tasks down by a minute, Timer1Timer() copies the
// table into the list, and row() reads the result back. type() and key() send to whichever widget
// has the focus, so the focus must be right before they are called. A blank list row holds this
// single space in its four cells.
const QString Space = QStringLiteral(" ");

} // namespace

// The main window's binding to its logic, which window_logic_tests cover on their own: keys,
// focus, fields, the list as a widget, closing and the tray.
class MainWindowTest : public QObject, WindowsFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test knows init() and cleanup() by name and runs them around each test function, and
    // around each row of a data-driven one.
    void init();
    void cleanup();

    void keyboardOnlyEntryReachesTheList();
    void hoursAndMinutesFieldsTakeOnlyDigits();
    void heldEnterMovesOnOnceAndAddsTheTaskOnce();
    void pastedTextIsNotFiltered();
    void emptiedFieldsBecomeZeroWhenLeft();
    void addingTheSameTaskTwiceTakesTwoSlots();
    void deleteByClickingARow();
    void refreshKeepsSelectionAndScrollPosition();
    void refreshWithNothingChangedTouchesNoCell();
    void hiddenListSleepsAndShowsUpToDate();
    void pastedGarbageDelaysNoOtherTask();
    void aReportOpenedByAPassLetsTheTimersGoOn();
    void closingOnlyHides();
    void exitQuestionNoChangesNothingYesEnds();
    void withoutANotificationAreaClosingAsksToExit();
    void trayIconGetsTitleAndMenu();
    void trayHostGoingAwayShowsTheHiddenWindow();
    // Qt Test calls the slot with the _data suffix first, then runs the test of the same name once
    // per row.
    void trayHostGoingAwayLeavesOtherWindowsAlone_data();
    void trayHostGoingAwayLeavesOtherWindowsAlone();
    void sessionEndClosesWithoutAQuestion();
    void showMainWindowCentresIt();
    void centringArithmetic_data();
    void centringArithmetic();
    void controlsFollowTheRightEdgeWhenWidened();

private:
    void type(const QString &text);
    // The focused widget is looked up at the moment of the call, so after a key that moves the
    // focus the next one goes to the new field.
    void key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // The position counts from one, like the slot numbers in the first column.
    QStringList row(int position);
    QWidget *focused() const { return QApplication::focusWidget(); }
};

// Active, so that typed keys reach the focused field.
void MainWindowTest::init() {
    createWindows();
    // A failed check inside a helper returns from that helper alone, so the failure has to be
    // asked for here before form1 is used.
    if (QTest::currentTestFailed())
        return;
    QApplication::setActiveWindow(form1.get());
    // Activation is asynchronous, and until it is done QApplication::focusWidget() may be null,
    // which would leave type() and key() without a target.
    QVERIFY(QTest::qWaitForWindowActive(form1.get()));
}

void MainWindowTest::cleanup() {
    destroyWindows();
}

// Typed one character at a time; QTest::keyClicks cannot send Chinese text.
void MainWindowTest::type(const QString &text) {
    // QString is walked in UTF-16 units, so a character outside the basic plane, such as an emoji,
    // would arrive as two halves. The tests pass those through addTask() instead.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QStringList MainWindowTest::row(int position) {
    auto *list = child<QTableWidget>("ListView1");
    QStringList texts;
    // item() returns null for a cell that was not filled, so the row must already have its four
    // items; the blank rows do, with a space in each.
    for (int column = 0; column < 4; ++column)
        texts.append(list->item(position - 1, column)->text());
    return texts;
}

// Enter leads from hours to minutes to the task text, and in that last field it adds the task. The
// first field has the focus from the start, so no mouse is needed.
void MainWindowTest::keyboardOnlyEntryReachesTheList() {
    QCOMPARE(focused(), child<QLineEdit>("Edit1"));
    type(QStringLiteral("1")); // replaces the selected "0"
    key(Qt::Key_Return);
    QCOMPARE(focused(), child<QLineEdit>("Edit2"));
    type(QStringLiteral("30"));
    key(Qt::Key_Return);
    QCOMPARE(focused(), child<QLineEdit>("Edit3"));
    type(QStringLiteral("喝水 5 杯"));
    key(Qt::Key_Return);

    QCOMPARE(dialogs.notices, std::vector<std::string>{"任务添加成功！"});
    QCOMPARE(row(1), (QStringList{Space, Space, Space, Space})); // the list waits for its refresh
    form1->Timer1Timer();
    QCOMPARE(row(1), (QStringList{"1", "1", "30", QStringLiteral("喝水 5 杯")}));
    // The list has a row for each slot of the table, used or not, so adding a task fills a row and
    // inserts none.
    QCOMPARE(child<QTableWidget>("ListView1")->rowCount(), schedule::SlotCount);
    QCOMPARE(row(2), (QStringList{Space, Space, Space, Space}));
}

// A key held down repeats; Enter held a moment long added the task once per repeat.
void MainWindowTest::heldEnterMovesOnOnceAndAddsTheTaskOnce() {
    // One fresh Enter, then five presses flagged as auto-repeat. The target is looked up again for
    // each repeat, so they land in the field the first press moved to, where they could skip it or
    // add the task again.
    const auto holdEnter = [this] {
        key(Qt::Key_Return);
        for (int repeat = 0; repeat < 5; ++repeat) {
            QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                           true);
            QApplication::sendEvent(focused(), &held);
        }
    };
    holdEnter();
    QCOMPARE(focused(), child<QLineEdit>("Edit2"));
    type(QStringLiteral("5"));
    holdEnter();
    QCOMPARE(focused(), child<QLineEdit>("Edit3"));
    type(QStringLiteral("abc"));
    holdEnter();
    QCOMPARE(dialogs.notices, std::vector<std::string>{"任务添加成功！"});
    form1->Timer1Timer();
    // The hours field was passed over untouched, so its initial "0" is what the task gets.
    QCOMPARE(row(1), (QStringList{"1", "0", "5", "abc"}));
    QCOMPARE(row(2), (QStringList{Space, Space, Space, Space}));
}

void MainWindowTest::hoursAndMinutesFieldsTakeOnlyDigits() {
    for (const char *name : {"Edit1", "Edit2"}) {
        auto *field = child<QLineEdit>(name);
        field->clear();
        field->setFocus();
        // Of this mix of letters, signs, a space, a dot and a Chinese character, the digits 1, 2
        // and 3 are left.
        type(QStringLiteral("a1-+ 2.x时3"));
        QCOMPARE(field->text(), QStringLiteral("123"));
        // Backspace has to get past the filter, or a wrong digit could not be corrected: "123"
        // becomes "12".
        key(Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("12"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("12")); // control characters are discarded too
    }
    QCOMPARE(child<QLineEdit>("Edit2")->text(), QStringLiteral("12"));
    QVERIFY(!child<QLineEdit>("Edit1")->text().contains(QLatin1Char('\r')));
}

void MainWindowTest::pastedTextIsNotFiltered() {
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    auto *hours = child<QLineEdit>("Edit1");
    // Selected first, so that the pasted text replaces the initial "0" instead of joining it.
    hours->selectAll();
    // Pasted by a direct call, since the field discards Ctrl+V, as the digits test shows.
    hours->paste();
    addTask(hours->text(), QStringLiteral("75"), QStringLiteral("x"));
    // The slot keeps the text as it was entered: "abc" is no number and "75" is more than an hour
    // has minutes, yet both are stored unchanged.
    QCOMPARE(form1->Tasks().SlotAt(1).Hours, "abc");
    QCOMPARE(form1->Tasks().SlotAt(1).Minutes, "75");
}

void MainWindowTest::emptiedFieldsBecomeZeroWhenLeft() {
    auto *hours = child<QLineEdit>("Edit1");
    auto *minutes = child<QLineEdit>("Edit2");
    hours->setFocus();
    hours->clear();
    key(Qt::Key_Tab);
    QCOMPARE(hours->text(), QStringLiteral("0"));
    QCOMPARE(focused(), minutes);
    // A field that is not empty is left as it stands: "07" is not shortened to "7".
    minutes->setText(QStringLiteral("07"));
    key(Qt::Key_Tab);
    QCOMPARE(minutes->text(), QStringLiteral("07"));
    minutes->setFocus();
    minutes->clear();
    // Leaving by mouse must fill in the zero just as leaving by Tab does.
    QTest::mouseClick(child<QLineEdit>("Edit3"), Qt::LeftButton);
    QCOMPARE(minutes->text(), QStringLiteral("0"));
}

// Equal tasks are not merged: the second goes to slot 2 with the same text. The task field keeps
// its text after adding, so the same entry can be added again.
void MainWindowTest::addingTheSameTaskTwiceTakesTwoSlots() {
    addTask("0", "5", "same");
    addTask("0", "5", "same");
    form1->Timer1Timer();
    QCOMPARE(row(1)[0], QStringLiteral("1"));
    QCOMPARE(row(2), (QStringList{"2", "0", "5", "same"}));
    QCOMPARE(child<QLineEdit>("Edit3")->text(), QStringLiteral("same"));
}

void MainWindowTest::deleteByClickingARow() {
    for (const char *task : {"a", "b", "c"})
        addTask("1", "0", task);
    form1->Timer1Timer();
    auto *list = child<QTableWidget>("ListView1");
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the table widget itself. It hits the middle of the third column; the row counts from one, as
    // in row().
    const auto clickRow = [list](int position) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(position - 1, 2)).center());
    };
    clickRow(2);
    // The click copies the row's number into the field that the delete button then works from.
    QCOMPARE(child<QLineEdit>("LabeledEdit1")->text(), QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    form1->Timer1Timer();
    // Deleting leaves a gap: slot 2 turns blank and "c" stays in slot 3, so the numbers of the
    // other tasks remain valid.
    QCOMPARE(row(2), (QStringList{Space, Space, Space, Space}));
    QCOMPARE(row(3)[3], QStringLiteral("c"));

    // Row 5 was not filled, so its number cell is a space and the field receives that space.
    // Deleting then does nothing and raises no error report.
    clickRow(5);
    QCOMPARE(child<QLineEdit>("LabeledEdit1")->text(), Space);
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    QVERIFY(dialogs.errorReports.empty());
    QCOMPARE(child<QLineEdit>("LabeledEdit1")->text(), Space);
}

void MainWindowTest::refreshKeepsSelectionAndScrollPosition() {
    // Sixty tasks fill slots 1 to 60, so the one added later lands in slot 61 and the refresh has
    // a change to write.
    for (int i = 0; i < 60; ++i)
        addTask("1", "0", "t");
    form1->Timer1Timer();
    auto *list = child<QTableWidget>("ListView1");
    list->selectRow(49);
    // Set after the row is selected, because selecting a row may itself scroll the list.
    list->verticalScrollBar()->setValue(30);
    addTask("2", "0", "later");
    form1->Timer1Timer();
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().first().row(), 49);
    QCOMPARE(list->verticalScrollBar()->value(), 30);
    QCOMPARE(row(61)[3], QStringLiteral("later"));
}

void MainWindowTest::refreshWithNothingChangedTouchesNoCell() {
    addTask("1", "0", "t");
    form1->Timer1Timer();
    // The spy is attached after the first refresh, so that filling the list for the first time is
    // not counted.
    QSignalSpy changes(child<QTableWidget>("ListView1")->model(), &QAbstractItemModel::dataChanged);
    form1->Timer1Timer();
    QCOMPARE(changes.size(), 0);
    addTask("2", "0", "u");
    form1->Timer1Timer();
    // Four signals also mean that row 1 was not written again, since rewriting it would have added
    // more.
    QCOMPARE(changes.size(), 4); // the four cells of the new row
}

void MainWindowTest::pastedGarbageDelaysNoOtherTask() {
    const QString huge(10000, QLatin1Char('9'));
    const QString hugeText = QString(10000, QChar(0x4EFB)); // 任
    // Usable tasks stand before, between and after the bad ones, in slots 1 to 7, so a pass that
    // stopped at a bad slot would leave the later ones uncounted.
    addTask("0", "3", "before");
    addTask("abc", "1", "bad hours");
    addTask("0", "99999999999", "too big");
    addTask("-5", "2", "negative hours");
    addTask(QStringLiteral("😀"), huge, "emoji");
    addTask("0", "4", hugeText);
    addTask("0", "2", "after");
    QCOMPARE(dialogs.notices.size(), std::size_t(7));

    form1->Timer2Timer();
    // One report comes out of the pass. It names slot 3, whose number exceeds a 32-bit integer,
    // although the number in slot 5 is far longer still.
    QCOMPARE(dialogs.errorReports,
             std::vector<std::string>{"''99999999999'' is not a valid integer value"});
    form1->Timer1Timer();
    // One pass took slot 1 from 3 to 2, slot 2 from 1 to 0 despite its unreadable hours, slot 4
    // from 2 to 1 and slot 7 from 2 to 1.
    QCOMPARE(row(1)[2], QStringLiteral("2"));
    QCOMPARE(row(2)[2], QStringLiteral("0"));
    QCOMPARE(row(4), (QStringList{"4", "-5", "1", "negative hours"}));
    QCOMPARE(row(6)[3], hugeText);
    QCOMPARE(row(7)[2], QStringLiteral("1"));
    QVERIFY(form2->isVisible()); // "after" was alerted despite the bad slots before it
    QVERIFY(form2->AlertText().endsWith(QStringLiteral("   after")));
}

// The refresh is the only timer of a program left in the tray but the countdown: it runs while
// the window is shown, and the window shows the table as it stands, before its first refresh.
void MainWindowTest::hiddenListSleepsAndShowsUpToDate() {
    auto *refresh = form1->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(refresh->isActive());
    QCOMPARE(refresh->interval(), 2000);
    form1->close();
    QVERIFY(!refresh->isActive());

    addTask("3", "0", "hidden");
    // Timer1Timer() is not called here, so the row can only have been filled by showing the
    // window.
    form1->N1Click();
    QCOMPARE(row(1), (QStringList{"1", "3", "0", "hidden"}));
    QVERIFY(refresh->isActive());
}

// The report of a failing pass waits for the user in its own event loop, inside the minute
// timer's handler. Meanwhile the minute passes, the list refresh and the alert must go on: the
// timers are shortened here, and the box stays open until the task has alerted.
void MainWindowTest::aReportOpenedByAPassLetsTheTimersGoOn() {
    addTask("0", "3", "due");
    // Minutes that are no number make the countdown pass fail, which is what opens the report.
    addTask("0", "abc", "bad");
    auto *minuteTimer = form1->findChild<QTimer *>(QStringLiteral("Timer2"));
    auto *refreshTimer = form1->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(minuteTimer && refreshTimer);
    bool alertedWhileOpen = false;
    bool tickedWhileOpen = false;
    bool refreshedWhileOpen = false;
    bool reportOpen = false;
    dialogs.whileReportOpen = [&] {
        // std::exchange returns the old value, so the first report goes on and the later ones
        // leave at once.
        if (std::exchange(reportOpen, true))
            return; // the later passes' reports, opened inside this one's loop
        // qWaitFor runs the event loop while it waits, so the timers can fire although the handler
        // that opened the report has not returned. "due" goes from 3 to 2 to 1, where it alerts.
        alertedWhileOpen = QTest::qWaitFor([&] { return form2->isVisible(); }, 20000);
        // The stacking fake counts the requests to keep a window in front; one must arrive while
        // the report is open. Without a limit given, qWaitFor waits up to five seconds.
        tickedWhileOpen = QTest::qWaitFor([&] { return stacking.keptInFront > 0; });
        // Counted out by a later pass, and the list shows it.
        refreshedWhileOpen = QTest::qWaitFor([&] { return row(1)[0] == Space; });
        // Stopping the timers ends the passes and tells the wait below that this callback has
        // finished.
        minuteTimer->stop();
        refreshTimer->stop();
    };
    refreshTimer->start(10);
    minuteTimer->start(10);
    // reportOpen alone would be true as soon as the first report appears; the stopped timer shows
    // that the three results have been collected.
    QVERIFY(QTest::qWaitFor([&] { return reportOpen && !minuteTimer->isActive(); }, 30000));
    QVERIFY(alertedWhileOpen);
    QVERIFY(tickedWhileOpen);
    QVERIFY(refreshedWhileOpen);
    QVERIFY(form2->AlertText().endsWith(QStringLiteral("   due")));
    QVERIFY(dialogs.errorReports.size() >= 2); // every pass still meets the bad task
}

void MainWindowTest::closingOnlyHides() {
    addTask("0", "9", "kept");
    // close() returns false because the close is refused, even though the window hides.
    QVERIFY(!form1->close());
    QVERIFY(form1->isHidden());
    QCOMPARE(form1->Tag, 0);
    QVERIFY(dialogs.questions.empty());
    form1->Timer2Timer();
    QCOMPARE(form1->Tasks().SlotAt(1).Minutes, "8"); // the countdown goes on while hidden
}

void MainWindowTest::exitQuestionNoChangesNothingYesEnds() {
    const std::string question = "退出确认|确实要退出本程序么？       ";
    // No answer has been queued, and the checks that follow show that this counts as a No.
    form1->N2Click();
    QCOMPARE(dialogs.questions, std::vector<std::string>{question});
    QCOMPARE(form1->Tag, 0);
    QVERIFY(form1->isVisible());
    form1->close();
    QVERIFY(form1->isHidden()); // a later close still only hides

    form1->N1Click();
    // Queues a Yes for the next question. This time the tag is set to ExitTag and the window goes.
    dialogs.answers = {true};
    form1->N2Click();
    QCOMPARE(form1->Tag, ExitTag);
    QVERIFY(form1->isHidden());
}

void MainWindowTest::withoutANotificationAreaClosingAsksToExit() {
    // Set directly and not through SetAvailable(), so no signal is sent: the window must find out
    // when it is asked to close.
    tray->available = false;
    QVERIFY(!form1->close());
    QCOMPARE(dialogs.questions.size(), std::size_t(1));
    QVERIFY(form1->isVisible());
    // After a No the window is minimised rather than hidden, because without an icon there would
    // be no way to bring a hidden one back.
    QVERIFY(form1->isMinimized());

    dialogs.answers = {true};
    QVERIFY(form1->close());
    QCOMPARE(form1->Tag, ExitTag);
}

void MainWindowTest::trayIconGetsTitleAndMenu() {
    const QString title = QCoreApplication::applicationName();
    // Retried, since the icon need not be there yet when init() returns; the count also shows that
    // it was put up once.
    QTRY_COMPARE(tray->shows, 1);
    QCOMPARE(tray->shownToolTip, title);
    // shownMenu is a QPointer and turns null if the menu is destroyed, so this also checks that
    // the menu still exists.
    QVERIFY(tray->shownMenu);
    const QList<QAction *> items = tray->shownMenu->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QStringLiteral("显示主窗口"));
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(items[2]->text(), QStringLiteral("退出"));

    form1->hide();
    items[0]->trigger();
    QVERIFY(form1->isVisible());
    items[2]->trigger();
    QCOMPARE(dialogs.questions.size(), std::size_t(1));
}

// With the icon gone, a hidden window could not be brought back: it comes back by itself, and
// closes ask to exit until an icon is there again.
void MainWindowTest::trayHostGoingAwayShowsTheHiddenWindow() {
    // Moved off centre, so that the position checked below can only come from being centred again.
    form1->move(5, 5);
    QVERIFY(!form1->close());
    QVERIFY(form1->isHidden());

    // Unlike setting the field, this also emits AvailabilityChanged, which is what brings the
    // window back.
    tray->SetAvailable(false);
    QVERIFY(form1->isVisible());
    QCOMPARE(form1->frameGeometry().topLeft(),
             platform::CentredOnDesktop(platform::DesktopRect(), form1->frameGeometry().size()));
    QVERIFY(!form1->close());
    QCOMPARE(dialogs.questions.size(), std::size_t(1));
    QVERIFY(form1->isMinimized());

    tray->SetAvailable(true);
    form1->N1Click();
    QVERIFY(!form1->close());
    QVERIFY(form1->isHidden());
    // Still one question in total: with the icon there again, closing hides without asking.
    QCOMPARE(dialogs.questions.size(), std::size_t(1));
}

void MainWindowTest::trayHostGoingAwayLeavesOtherWindowsAlone_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("shown") << "shown";
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("hidden by a confirmed exit") << "exiting";
    QTest::newRow("hidden at session end") << "session end";
}

void MainWindowTest::trayHostGoingAwayLeavesOtherWindowsAlone() {
    QFETCH(QString, state);
    // An unlikely spot for a centred window, so a window moved by mistake would show up in the
    // last check.
    form1->move(7, 9);
    const QPoint shownAt = form1->pos();
    if (state == "minimised") {
        form1->showMinimized();
    } else if (state == "exiting") {
        dialogs.answers = {true};
        form1->N2Click();
    } else if (state == "session end") {
        // Once the session has ended, the close that follows goes through without a question and
        // leaves the window hidden.
        form1->OnSession(window_logic::SessionEvent::Ended);
        form1->close();
    }
    // The state is recorded just before the icon goes, so the same three checks serve every row.
    const bool hidden = form1->isHidden();
    const bool minimised = form1->isMinimized();

    tray->SetAvailable(false);
    QCOMPARE(form1->isHidden(), hidden);
    QCOMPARE(form1->isMinimized(), minimised);
    QCOMPARE(form1->pos(), shownAt);
}

void MainWindowTest::sessionEndClosesWithoutAQuestion() {
    form1->OnSession(window_logic::SessionEvent::Ended);
    // The session event has to come first: without it close() would be refused and the window
    // merely hidden, which could hold up the logout.
    QVERIFY(form1->close());
    QVERIFY(dialogs.questions.empty());
    QVERIFY(form1->isHidden());
}

void MainWindowTest::showMainWindowCentresIt() {
    // Far above the desktop, where the user could not reach the window; showing it must bring it
    // back into view.
    form1->move(5, -1000);
    form1->hide();
    form1->N1Click();
    QVERIFY(form1->isVisible());
    form1->showMinimized();
    form1->N1Click();
    QVERIFY(!form1->isMinimized());
    QCOMPARE(form1->frameGeometry().topLeft(),
             platform::CentredOnDesktop(platform::DesktopRect(), form1->frameGeometry().size()));
}

void MainWindowTest::centringArithmetic_data() {
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("topLeft");
    // Both sizes are halved before subtracting: 1080 / 2 - 397 / 2 = 540 - 198 = 342, whereas
    // halving the difference of 683 would give 341.
    QTest::newRow("one monitor") << QRect(0, 0, 1920, 1080) << QSize(432, 397) << QPoint(744, 342);
    QTest::newRow("odd sizes halve separately")
        << QRect(0, 0, 1001, 801) << QSize(3, 3) << QPoint(499, 399);
    // The desktop may start at a negative x: -1280 + 1600 - 200 = 120.
    QTest::newRow("monitors left of the primary")
        << QRect(-1280, 0, 3200, 1080) << QSize(400, 400) << QPoint(120, 340);
    // Centring would give (-200, -130), outside the desktop; the result is held at its top left
    // corner, so the title bar stays reachable.
    QTest::newRow("larger than the desktop")
        << QRect(-100, 20, 800, 600) << QSize(1000, 900) << QPoint(-100, 20);
}

void MainWindowTest::centringArithmetic() {
    QFETCH(QRect, desktop);
    QFETCH(QSize, window);
    QFETCH(QPoint, topLeft);
    QCOMPARE(platform::CentredOnDesktop(desktop, window), topLeft);
}

void MainWindowTest::controlsFollowTheRightEdgeWhenWidened() {
    form1->resize(526, 368);
    QCOMPARE(child<QLineEdit>("Edit3")->width(), 208);
    QCOMPARE(child<QTableWidget>("ListView1")->width(), 511);
    QCOMPARE(child<QPushButton>("Button1")->x(), 445);
    QCOMPARE(child<QPushButton>("Button2")->x(), 444);
    QCOMPARE(child<QLineEdit>("LabeledEdit1")->x(), 390);
    QCOMPARE(child<QTableWidget>("ListView1")->columnWidth(3), 234);
    // The hours field belongs to the left side and must stay where it is while the others move or
    // widen.
    QCOMPARE(child<QLineEdit>("Edit1")->x(), 35);
}

// A class with Q_OBJECT declared in a .cpp file needs its moc output included after the class, as
// the next line does.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
