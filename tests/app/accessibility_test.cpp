// SPDX-License-Identifier: MIT
// What a screen reader gets from the windows, read through Qt's accessibility interfaces: the
// name of every control that takes the focus, and the alert announced when it shows.

#include "windows_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Checks the names, roles, text and announcements that Qt's accessibility interfaces give for the
// windows form1 and form2. Before each test init() creates the windows and installs RecordEvent()
// as the update handler, so that accessibility events land in the shared list announced; cleanup()
// puts the earlier handler back. Most tests query the interfaces directly. Only the announcement
// test reads the list, and it requires accessibility to be active.
const QString Banner = QStringLiteral("定时任务已到，鼠标点这里查看详细！");

// A copy of what the tests compare, since the event itself need not outlive the handler call. The
// description is read while the event is handled, so a second alert cannot replace the text
// recorded for the first.
struct AnnouncedEvent {
    QAccessible::Event type;
    QObject *object;
    QString description;
};

// Filled by the update handler that stands in for the platform's bridge during a test.
std::vector<AnnouncedEvent> announced;

void RecordEvent(QAccessibleEvent *event) {
    QAccessibleInterface *iface = event->accessibleInterface();
    announced.push_back({event->type(), event->object(),
                         iface ? iface->text(QAccessible::Description) : QString()});
}

// A missing interface gives a visible marker, so that a comparison fails with its reason. The
// marker is not empty: a test that only looks for an empty name has to rule out a missing
// interface first.
QString AccessibleName(QObject *object) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

class AccessibilityTest : public QObject, WindowsFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsAreNamedAfterTheWordsBesideThem_data();
    void controlsAreNamedAfterTheWordsBesideThem();
    void everyControlThatTakesTheFocusHasAName();
    void spinnerArrowsAreNamedAfterTheirField();
    void aFieldsTextIsOneAttributeRunWholeAndEditable();
    void alertWindowIsAnAlertAndItsTextBoxIsNamed();
    void eachAlertIsAnnouncedWithTheBannerAndItsOwnLine();

private:
    // Declared outside the slots section, so QtTest does not run it as a test.
    void deliverAlertFor(const QString &task);

    QAccessible::UpdateHandler previousHandler = nullptr;
};

void AccessibilityTest::init() {
    createWindows();
    announced.clear();
    // Installed after the windows are created and the list is emptied, so a test sees only the
    // events it causes itself.
    previousHandler = QAccessible::installUpdateHandler(RecordEvent);
}

void AccessibilityTest::cleanup() {
    // Put back before the windows go, which keeps events from their destruction away from
    // RecordEvent(), as it asks the event's object for its interface.
    QAccessible::installUpdateHandler(previousHandler);
    destroyWindows();
}

// Each row pairs a widget's object name with the exact name expected. A spinner expects the same
// name as the field beside it.
void AccessibilityTest::controlsAreNamedAfterTheWordsBesideThem_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("hours") << "Edit1" << QStringLiteral("小时");
    QTest::newRow("hours spinner") << "UpDown1" << QStringLiteral("小时");
    QTest::newRow("minutes") << "Edit2" << QStringLiteral("分钟");
    QTest::newRow("minutes spinner") << "UpDown2" << QStringLiteral("分钟");
    QTest::newRow("task") << "Edit3" << QStringLiteral("去做");
    QTest::newRow("add") << "Button1" << QStringLiteral("开始计时");
    QTest::newRow("list") << "ListView1" << QStringLiteral("任务列表");
    QTest::newRow("number, by its label") << "LabeledEdit1" << QStringLiteral("任务编号");
    QTest::newRow("delete") << "Button2" << QStringLiteral("删除任务");
    QTest::newRow("early alert") << "CheckBox1" << QStringLiteral("剩余一分钟时就提前给出提示。");
    QTest::newRow("sound") << "CheckBox2" << QStringLiteral("开启音乐声提醒功能");
}

void AccessibilityTest::controlsAreNamedAfterTheWordsBesideThem() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget *widget = form1->findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(AccessibleName(widget), name);
}

// Catches a control added later without a name, wherever it sits in the window.
void AccessibilityTest::everyControlThatTakesTheFocusHasAName() {
    // Counted so that the loop cannot pass by skipping every widget: the check at the end wants at
    // least the nine controls listed there.
    int focusable = 0;
    for (QWidget *widget : form1->findChildren<QWidget *>()) {
        // isVisibleTo() tells whether the widget would show once form1 does, so the window need
        // not be on screen.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(form1.get()))
            continue;
        // The list's viewport and scroll bars are parts of the list, which is named.
        if (!QAccessible::queryAccessibleInterface(widget) ||
            QAccessible::queryAccessibleInterface(widget)->object() != widget)
            continue;
        ++focusable;
        QVERIFY2(!AccessibleName(widget).trimmed().isEmpty(),
                 qPrintable(widget->objectName() + QLatin1String(" of class ") +
                            QLatin1String(widget->metaObject()->className()) +
                            QLatin1String(" has no accessible name")));
    }
    // Edit1, Edit2, Edit3, Button1, ListView1, Button2, CheckBox1, LabeledEdit1, CheckBox2.
    QVERIFY2(focusable >= 9, qPrintable(QString::number(focusable)));
}

// A screen reader reads a field's line run by run: a run that does not cover its offset loses
// text (Qt's own runs are empty, and Orca read "buy milk" as "buy mil" and "0" as nothing).
void AccessibilityTest::aFieldsTextIsOneAttributeRunWholeAndEditable() {
    auto *field = form1->findChild<QLineEdit *>(QStringLiteral("Edit3"));
    field->setText(QStringLiteral("buy milk"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 8);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("buy milk"));
    // Offset 8 is included: it is the cursor's place after the last of the 8 characters, and must
    // report the run 0 to 8 as well.
    for (int offset = 0; offset <= 8; ++offset) {
        // Neither a valid offset nor the -1 that means none, so a call that leaves start and end
        // untouched fails.
        int start = -2;
        int end = -2;
        text->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 8);
    }
    int start = 0;
    int end = 0;
    // Offset 9 lies beyond the end of the text and must be refused with -1, not answered with the
    // run.
    text->attributes(9, &start, &end);
    QCOMPARE(start, -1);

    field->selectAll();
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 8));
    QCOMPARE(text->cursorPosition(), 8);
    QVERIFY(iface->state().editable && iface->state().selectableText);

    // The end offset is exclusive: 4 to 8 covers "milk" and leaves "buy " in place.
    iface->editableTextInterface()->replaceText(4, 8, QStringLiteral("bread"));
    QCOMPARE(field->text(), QStringLiteral("buy bread"));
    iface->editableTextInterface()->insertText(0, QStringLiteral("go "));
    QCOMPARE(field->text(), QStringLiteral("go buy bread"));
    iface->editableTextInterface()->deleteText(0, 3);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("buy bread"));
    field->setReadOnly(true);
    // Would cut "buy " from an editable field; a read-only one must keep its text.
    iface->editableTextInterface()->deleteText(0, 4);
    QCOMPARE(field->text(), QStringLiteral("buy bread"));
    QVERIFY(iface->state().readOnly && !iface->state().editable);
}

void AccessibilityTest::spinnerArrowsAreNamedAfterTheirField() {
    for (const auto &[spinner, quantity] : {std::pair{"UpDown1", QStringLiteral("小时")},
                                            std::pair{"UpDown2", QStringLiteral("分钟")}}) {
        const QList<QToolButton *> arrows =
            form1->findChild<QWidget *>(QLatin1String(spinner))->findChildren<QToolButton *>();
        QCOMPARE(arrows.size(), 2);
        QStringList names;
        // The arrow's direction goes in front of its name, so two names on the wrong arrows would
        // fail. Sorting puts "down" before "up" in whatever order the buttons are found.
        for (QToolButton *arrow : arrows)
            names << (arrow->arrowType() == Qt::UpArrow ? QStringLiteral("up ")
                                                        : QStringLiteral("down ")) +
                         AccessibleName(arrow);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("down 减少") + quantity,
                                     QStringLiteral("up 增加") + quantity}));
    }
}

void AccessibilityTest::alertWindowIsAnAlertAndItsTextBoxIsNamed() {
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form2.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::AlertMessage);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Timer Message!"));
    QPlainTextEdit *memo = form2->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    QVERIFY(memo);
    QCOMPARE(AccessibleName(memo), Banner);
}

// Calls the timer's handler directly instead of waiting for it to fire. The caller looks at the
// window and the list straight afterwards, without running the event loop itself.
void AccessibilityTest::deliverAlertFor(const QString &task) {
    addTask(QStringLiteral("0"), QStringLiteral("2"), task);
    form1->Timer2Timer();
}

// The second alert comes while the window is still shown: it is announced too, with its own
// line and not the first one again.
void AccessibilityTest::eachAlertIsAnnouncedWithTheBannerAndItsOwnLine() {
    QVERIFY2(QAccessible::isActive(),
             "Qt's accessibility bridge is off: run under tests/e2e/in_atspi_session.sh");
    deliverAlertFor(QStringLiteral("开会"));
    deliverAlertFor(QStringLiteral("打电话"));
    QVERIFY(form2->isVisible());

    // The handler records every type of event, so the alerts are picked out first; there must be
    // exactly one for each task.
    QList<AnnouncedEvent> alerts;
    for (const AnnouncedEvent &event : announced)
        if (event.type == QAccessible::Alert)
            alerts << event;
    QCOMPARE(alerts.size(), 2);
    // The window's text keeps both alerts, the older one first; empty parts, such as one after a
    // final line break, are not counted.
    const QStringList lines = form2->AlertText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith(QStringLiteral("开会")), qPrintable(lines[0]));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(alerts[i].object, form2.get());
        // For i = 1 the description must be the banner and the second line alone: repeating the
        // window's whole text would fail here.
        QCOMPARE(alerts[i].description, Banner + QLatin1Char('\n') + lines[i]);
    }
}

// The .moc file is included below because the Q_OBJECT class is defined in a .cpp file, and the
// generated code needs its full definition.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
