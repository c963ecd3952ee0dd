// SPDX-License-Identifier: MIT
#include "platform/widgets/gapped_label.h"

#include "window_logic/gapped_words.h"

#include <QPainter>
#include <QStyle>

#include <string>
#include <vector>

namespace platform {

namespace {

// Shared by the measuring in layOutWords() and the drawing in paintEvent(): if the two differed,
// words would be painted away from the rectangles WordRects() reports.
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

QList<GappedLabel::PlacedWord> GappedLabel::layOutWords() const {
    std::vector<window_logic::Extent> covered;
    // A cover that was destroyed (its QPointer is null), hidden or moved off the label leaves no
    // gap. isHidden() stays false for a cover whose window is not shown yet, so the layout is
    // already right by then.
    for (const QPointer<QWidget> &cover : covers_)
        if (cover && !cover->isHidden() && cover->geometry().intersects(geometry()))
            covered.push_back({cover->x() - x(), cover->x() + cover->width() - x()});
    const auto widthOf = [this](const std::string &word) {
        return fontMetrics().horizontalAdvance(QString::fromStdString(word));
    };
    QList<PlacedWord> placed;
    for (const window_logic::PlacedWord &word :
         window_logic::LayOutGappedWords(text().toStdString(), width(), std::move(covered),
                                         window_logic::GappedWordIndent, widthOf)) {
        const QString text = QString::fromStdString(word.text);
        placed.append(
            {text, style()->itemTextRect(fontMetrics(), {word.left, 0, word.width, height()},
                                         WordAlignment, isEnabled(), text)});
    }
    return placed;
}

QList<QRect> GappedLabel::WordRects() const {
    QList<QRect> rects;
    for (const PlacedWord &word : layOutWords())
        rects.append(word.rect);
    return rects;
}

// QLabel's own painting is not called, since it would draw the whole text again under the placed
// words.
void GappedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    for (const PlacedWord &word : layOutWords())
        style()->drawItemText(&painter, word.rect, WordAlignment, palette(), isEnabled(), word.text,
                              foregroundRole());
}

} // namespace platform
