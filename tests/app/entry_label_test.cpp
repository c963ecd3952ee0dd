// SPDX-License-Identifier: MIT
// The top row's label under the locale this test runs in (CTest runs it under several): its words
// must be whole and clear of the fields laid over it, in whatever font the locale resolves.

#include "platform/widgets/gapped_label.h"
#include "windows_fixture.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <clocale>

class EntryLabelTest : public QObject, WindowsFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { destroyWindows(); }
    void runsInTheLocaleItWasGiven();
    void wordsLieWhollyInTheGapsBetweenTheFields();
    void inkFallsOnlyWhereNoFieldCoversIt();

private:
    // The label's controls that lie over it, as [left, right) in the window's coordinates.
    QList<std::pair<QString, QRect>> covers() const;

    platform::GappedLabel *label = nullptr;
};

void EntryLabelTest::init() {
    createWindows();
    label = form1->findChild<platform::GappedLabel *>(QStringLiteral("Label1"));
    QVERIFY(label);
}

QList<std::pair<QString, QRect>> EntryLabelTest::covers() const {
    QList<std::pair<QString, QRect>> result;
    for (const char *name : {"Edit1", "UpDown1", "Edit2", "UpDown2", "Edit3"})
        result.append({QLatin1String(name), child<QWidget>(name)->geometry()});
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
        {"定时", label->x(), child<QWidget>("Edit1")->x()},
        {"小时", child<QWidget>("UpDown1")->geometry().right() + 1, child<QWidget>("Edit2")->x()},
        {"分钟，去做", child<QWidget>("UpDown2")->geometry().right() + 1,
         std::min(child<QWidget>("Edit3")->x(), label->geometry().right() + 1)},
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
