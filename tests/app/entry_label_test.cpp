// SPDX-License-Identifier: MIT
// The top row's label under the locale this test runs in (CTest runs it under several): its words
// must be whole and clear of the fields laid over it, in whatever font the locale resolves.

#include "Unit1.h"
#include "fakes.h"
#include "platform/widgets/gapped_label.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <clocale>
#include <memory>

class EntryLabelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void runsInTheLocaleItWasGiven();
    void wordsLieWhollyInTheGapsBetweenTheFields();
    void inkFallsOnlyWhereNoFieldCoversIt();

private:
    QWidget *child(const char *name) const;
    // The label's controls that lie over it, as [left, right) in the window's coordinates.
    QList<std::pair<QString, QRect>> covers() const;

    FakeDialogs dialogs;
    platform::LocaleClock clock;
    FakeTrayIcon tray;
    std::unique_ptr<TForm1> form1;
    platform::GappedLabel *label = nullptr;
};

void EntryLabelTest::init() {
    form1 = std::make_unique<TForm1>(dialogs, clock, tray);
    form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
    label = form1->findChild<platform::GappedLabel *>(QStringLiteral("Label1"));
    QVERIFY(label);
}

QWidget *EntryLabelTest::child(const char *name) const {
    QWidget *widget = form1->findChild<QWidget *>(QLatin1String(name));
    if (!widget)
        qFatal("no child named %s", name);
    return widget;
}

QList<std::pair<QString, QRect>> EntryLabelTest::covers() const {
    QList<std::pair<QString, QRect>> result;
    for (const char *name : {"Edit1", "UpDown1", "Edit2", "UpDown2", "Edit3"})
        result.append({QLatin1String(name), child(name)->geometry()});
    return result;
}

// A locale that is missing leaves the C locale in place, and the test would prove nothing.
void EntryLabelTest::runsInTheLocaleItWasGiven() {
    const QByteArray wanted = qgetenv("LC_ALL");
    QVERIFY2(!wanted.isEmpty(), "run with LC_ALL set");
    QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), wanted);
    qInfo("locale %s: the label's font resolves to \"%s\"", wanted.constData(),
          qPrintable(QFontInfo(label->font()).family()));
}

void EntryLabelTest::wordsLieWhollyInTheGapsBetweenTheFields() {
    QCOMPARE(label->text(), QStringLiteral("定时             小时              分钟，去做"));
    const QList<QRect> words = label->WordRects();
    QCOMPARE(words.size(), 3);
    // Each word between the controls it belongs between, in the window's coordinates.
    const int x = label->x();
    const struct {
        const char *word;
        int left;
        int right;
    } gaps[] = {
        {"定时", label->x(), child("Edit1")->x()},
        {"小时", child("UpDown1")->geometry().right() + 1, child("Edit2")->x()},
        {"分钟，去做", child("UpDown2")->geometry().right() + 1,
         std::min(child("Edit3")->x(), label->geometry().right() + 1)},
    };
    for (qsizetype n = 0; n < words.size(); ++n) {
        const int left = x + words[n].left();
        const int right = x + words[n].right() + 1;
        QVERIFY2(left >= gaps[n].left && right <= gaps[n].right,
                 qPrintable(QStringLiteral("\"%1\" spans %2..%3, its gap %4..%5")
                                .arg(QString::fromUtf8(gaps[n].word))
                                .arg(left)
                                .arg(right)
                                .arg(gaps[n].left)
                                .arg(gaps[n].right)));
    }
}

// What the user sees: the label painted on its own, every inked column is in one of its words
// and under none of the fields; every word has ink.
void EntryLabelTest::inkFallsOnlyWhereNoFieldCoversIt() {
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    label->render(&image, {}, {}, QWidget::DrawChildren);
    QList<int> inkedColumns;
    for (int column = 0; column < image.width(); ++column)
        for (int row = 0; row < image.height(); ++row)
            if (qGray(image.pixel(column, row)) < 160) {
                inkedColumns.append(column);
                break;
            }
    QVERIFY(!inkedColumns.isEmpty());

    const QList<QRect> words = label->WordRects();
    for (const int column : inkedColumns) {
        const int windowX = label->x() + column;
        for (const auto &[name, cover] : covers())
            QVERIFY2(windowX < cover.left() || windowX > cover.right(),
                     qPrintable(QStringLiteral("ink at x = %1 lies under %2 (%3..%4)")
                                    .arg(windowX)
                                    .arg(name)
                                    .arg(cover.left())
                                    .arg(cover.right())));
        QVERIFY2(std::any_of(words.begin(), words.end(),
                             [&](const QRect &word) {
                                 return column >= word.left() && column <= word.right();
                             }),
                 qPrintable(QStringLiteral("ink at column %1 is in no word").arg(column)));
    }
    for (const QRect &word : words) {
        const bool inked = std::any_of(inkedColumns.begin(), inkedColumns.end(), [&](int column) {
            return column >= word.left() && column <= word.right();
        });
        QVERIFY2(inked, "a word was laid out but not painted");
    }
}

QTEST_MAIN(EntryLabelTest)
#include "entry_label_test.moc"
