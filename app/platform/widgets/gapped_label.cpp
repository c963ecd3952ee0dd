// SPDX-License-Identifier: MIT
#include "platform/widgets/gapped_label.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

namespace platform {

namespace {

// A word that follows a control keeps this distance from it, as a few blanks would.
constexpr int WordIndent = 4;
constexpr Qt::Alignment WordAlignment = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

GappedLabel::GappedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {}

void GappedLabel::SetCovers(const QList<QWidget *> &covers) {
    covers_.clear();
    for (QWidget *cover : covers)
        covers_.append(cover);
    update();
}

// The label's stretches, [left, right) in its own coordinates, that no cover overlaps.
QList<std::pair<int, int>> GappedLabel::freeSpans() const {
    QList<std::pair<int, int>> covered;
    for (const QPointer<QWidget> &cover : covers_)
        if (cover && !cover->isHidden() && cover->geometry().intersects(geometry()))
            covered.append({cover->x() - x(), cover->x() + cover->width() - x()});
    std::sort(covered.begin(), covered.end());
    QList<std::pair<int, int>> spans;
    int left = 0;
    for (const auto &[coverLeft, coverRight] : covered) {
        if (coverLeft > left)
            spans.append({left, coverLeft});
        left = std::max(left, coverRight);
    }
    if (left < width())
        spans.append({left, width()});
    return spans;
}

// Word n goes into free span n; words beyond the last span share it.
QList<GappedLabel::PlacedWord> GappedLabel::layOutWords() const {
    QStringList words =
        text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QList<std::pair<int, int>> spans = freeSpans();
    if (spans.isEmpty() || words.isEmpty())
        return {};
    while (words.size() > spans.size()) {
        const QString last = words.takeLast();
        words.last() += QLatin1Char(' ') + last;
    }

    QList<PlacedWord> placed;
    for (qsizetype n = 0; n < words.size(); ++n) {
        const auto [left, right] = spans[n];
        const int wordWidth = fontMetrics().horizontalAdvance(words[n]);
        const int indent = left > 0 ? WordIndent : 0;
        // Indented where the span has room, flush with its right end where it has not.
        const int wordLeft = std::max(left, std::min(left + indent, right - wordWidth));
        const QRect rect = style()->itemTextRect(fontMetrics(), {wordLeft, 0, wordWidth, height()},
                                                 WordAlignment, isEnabled(), words[n]);
        placed.append({words[n], rect});
    }
    return placed;
}

QList<QRect> GappedLabel::WordRects() const {
    QList<QRect> rects;
    for (const PlacedWord &word : layOutWords())
        rects.append(word.rect);
    return rects;
}

void GappedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    for (const PlacedWord &word : layOutWords())
        style()->drawItemText(&painter, word.rect, WordAlignment, palette(), isEnabled(), word.text,
                              foregroundRole());
}

} // namespace platform
