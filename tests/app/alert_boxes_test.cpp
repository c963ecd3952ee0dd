// SPDX-License-Identifier: MIT
// The program's real message boxes open while an alert comes: the alert stays usable, the boxes
// wait for their answers.
#include "Unit1.h"
#include "Unit2.h"
#include "fakes.h"
#include "platform/services/dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

class AlertBoxesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("30Quorlin")); }
    void init();
    void cleanup();

    void anAlertWhileTheReportIsOpenCanBeUnfolded();
    void theExitQuestionBelongsToTheAlertWhileItIsShown();

private:
    // Runs the step once a box of the program is open, inside that box's own event loop.
    void whenBoxOpens(std::function<void(QMessageBox &)> step);
    void addTaskAndAnswerTheNotice(const QString &minutes, const QString &task);
    // Through the window system, as a user's click comes: a window that a box holds up does not
    // get it.
    static void userClick(QWidget &widget) {
        QWidget *window = widget.window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          widget.mapTo(window, widget.rect().center()));
    }
    QPushButton *button(const char *name) {
        return form1->findChild<QPushButton *>(QLatin1String(name));
    }

    platform::QtDialogs dialogs;
    FakePlayer player;
    FakeStacking stacking;
    FakeTrayIcon tray;
    platform::LocaleClock clock;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

void AlertBoxesTest::init() {
    form1 = std::make_unique<TForm1>(dialogs, clock, tray);
    form2 = std::make_unique<TForm2>(*form1, player, dialogs, stacking, "/opt/quorlin/sound.mp3");
    form1->AttachAlertWindow(*form2);
    dialogs.SetWindows(*form1, *form2);
    form1->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
}

void AlertBoxesTest::cleanup() {
    form2.reset();
    form1.reset();
}

void AlertBoxesTest::whenBoxOpens(std::function<void(QMessageBox &)> step) {
    auto *poll = new QTimer(form1.get());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        step(*box);
    });
    poll->start(10);
}

void AlertBoxesTest::addTaskAndAnswerTheNotice(const QString &minutes, const QString &task) {
    form1->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(minutes);
    form1->findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(task);
    whenBoxOpens([](QMessageBox &box) { box.accept(); });
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
}

// The error report holds up the main window alone: the alert's banner takes the click at once,
// and the main window's buttons wait for the report's answer.
void AlertBoxesTest::anAlertWhileTheReportIsOpenCanBeUnfolded() {
    addTaskAndAnswerTheNotice(QStringLiteral("2"), QStringLiteral("due"));
    bool unfolded = false;
    bool reportStillOpen = false;
    whenBoxOpens([&](QMessageBox &report) {
        form1->Timer2Timer();
        QVERIFY(form2->isVisible());
        auto *banner = form2->findChild<QWidget *>(QStringLiteral("Panel1"));
        userClick(*banner);
        unfolded = form2->ContentHeight() == TForm2::ExpandedHeight;
        userClick(*button("Button1")); // would add the task again
        reportStillOpen = report.isVisible();
        report.accept();
    });
    QTest::mouseClick(button("Button2"), Qt::LeftButton); // no number: the report
    QVERIFY(unfolded);
    QVERIFY(reportStillOpen);
    QCOMPARE(form1->Tasks().SlotAt(2).Number, std::string(schedule::Blank)); // held up
}

// Owned by the alert, the question stays above it and gives the activation back to it. Without
// an alert it belongs to the main window.
void AlertBoxesTest::theExitQuestionBelongsToTheAlertWhileItIsShown() {
    const QWindow *owner = nullptr;
    whenBoxOpens([&](QMessageBox &question) {
        owner = question.windowHandle()->transientParent();
        question.button(QMessageBox::No)->click();
    });
    form1->N2Click();
    QCOMPARE(owner, form1->windowHandle());

    addTaskAndAnswerTheNotice(QStringLiteral("2"), QStringLiteral("due"));
    form1->Timer2Timer();
    QVERIFY(form2->isVisible());
    whenBoxOpens([&](QMessageBox &question) {
        owner = question.windowHandle()->transientParent();
        question.button(QMessageBox::No)->click();
    });
    form1->N2Click();
    QCOMPARE(owner, form2->windowHandle());
    QVERIFY(form2->isVisible());
    QCOMPARE(form1->Tag, 0);
}

QTEST_MAIN(AlertBoxesTest)
#include "alert_boxes_test.moc"
