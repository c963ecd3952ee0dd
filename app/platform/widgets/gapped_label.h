// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

namespace platform {

// A one-line label that other controls are laid over, with runs of blanks in its text where they
// sit, drawn as window_logic::LayOutGappedWords places its words (Tahoma is rarely installed, and
// a blank's width depends on the font the locale resolves). text() stays as it was set.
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

    QList<QPointer<QWidget>> covers_;
};

} // namespace platform
