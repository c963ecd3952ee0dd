// SPDX-License-Identifier: MIT
#include "platform/widgets/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {

QToolButton *ArrowButton(Qt::ArrowType arrow, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding the mouse down repeats clicked(), and so the step.
    button->setAutoRepeat(true);
    // Clicking an arrow leaves the keyboard focus, and so the caret, in the text field.
    button->setFocusPolicy(Qt::NoFocus);
    // Size hints are ignored, so the layout can squeeze both arrows into whatever height the
    // spinner is given.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

} // namespace

UpDown::UpDown(QLineEdit &associate, int minimum, int maximum, QWidget *parent)
    : QWidget(parent)
    , associate_(associate)
    , minimum_(minimum)
    , maximum_(maximum)
    , position_(minimum) {
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = ArrowButton(Qt::UpArrow, this);
    down_ = ArrowButton(Qt::DownArrow, this);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
    // The field's key presses now pass through eventFilter() before the field sees them.
    associate_.installEventFilter(this);
}

// Steps from the number in the field, brought into the range; a field that holds no number
// steps from where the arrows last left it.
void UpDown::StepBy(int steps) {
    bool isNumber = false;
    const int typed = associate_.text().toInt(&isNumber);
    // Clamping before the step matters: with a range of 0 to 23 and 99 typed, a step down gives
    // 22, not 23. Blank or overflowing text fails toInt(), so position_ keeps its last value.
    if (isNumber)
        position_ = std::clamp(typed, minimum_, maximum_);
    position_ = std::clamp(position_ + steps, minimum_, maximum_);
    associate_.setText(QString::number(position_));
}

void UpDown::NameAfter(const QString &quantity) {
    setAccessibleName(quantity);
    up_->setAccessibleName(QStringLiteral("增加") + quantity);
    down_->setAccessibleName(QStringLiteral("减少") + quantity);
}

bool UpDown::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &associate_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the field does not act on it as well; other keys
            // go on to it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
