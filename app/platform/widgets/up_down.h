// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

// A pair of arrows bound to a text field that step the number in it by one within a range.
// Unlike QSpinBox it never validates or rewrites what the user types: only its own steps are
// limited to the range.
class UpDown : public QWidget {
    Q_OBJECT

public:
    UpDown(QLineEdit &associate, int minimum, int maximum, QWidget *parent = nullptr);

    void StepBy(int steps);

    // Names the spinner and its two arrows for assistive technology after the quantity it
    // steps, e.g. "小时": the arrows have no text of their own.
    void NameAfter(const QString &quantity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit &associate_;
    QToolButton *up_;
    QToolButton *down_;
    const int minimum_;
    const int maximum_;
    int position_;
};

} // namespace platform
