// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

namespace platform {

// A one-line label that other controls are laid over, with runs of blanks in its text where they
// sit. It draws each blank-separated word in the next gap between those controls, instead of
// where the blanks would put it: a blank's width depends on the font that the locale resolves
// (Tahoma is rarely installed), the controls' positions do not. text() stays as it was set.
class GappedLabel : public QLabel {
    Q_OBJECT

public:
    GappedLabel(const QString &text, QWidget *parent);

    // The sibling controls that lie over the label. Their current geometry is read at each paint,
    // so the words follow them.
    void SetCovers(const QList<QWidget *> &covers);

    // Where each word of the text is drawn, in the label's coordinates, left to right.
    QList<QRect> WordRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct PlacedWord {
        QString text;
        QRect rect;
    };
    QList<PlacedWord> layOutWords() const;
    QList<std::pair<int, int>> freeSpans() const;

    QList<QPointer<QWidget>> covers_;
};

} // namespace platform
