// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace platform {

// Stops the text caret blinking after a spell without keyboard or mouse input, as GTK desktops
// do: a focused field left on screen would otherwise repaint twice a second for as long as the
// program runs. The next key press, click or return to a window restores the user's blink rate.
class CaretBlinkTimeout : public QObject {
    Q_OBJECT

public:
    explicit CaretBlinkTimeout(std::chrono::milliseconds timeout, QObject *parent = nullptr);
    ~CaretBlinkTimeout() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QTimer idle_;
    const int flashTime_;
};

} // namespace platform
