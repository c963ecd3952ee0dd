// SPDX-License-Identifier: MIT
#include "platform/services/dialogs.h"

#include "platform/desktop/placement.h"
#include "platform/services/held_keys.h"

#include "window_logic/alert_promise.h"
#include "window_logic/error_report.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QWindow>

namespace platform {

namespace {

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

// Boxes of a program whose main window stays on top must stay on top too, or they open
// behind it.
void KeepOnTop(QMessageBox &box) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

// A box sizes itself to its text and buttons; a short text left the window manager too narrow a
// title bar, and it cut the caption ("3..."). A spacer across the box's grid keeps it wide enough.
void MakeRoomForCaption(QMessageBox &box) {
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(CaptionRoom(box.windowTitle()), 0, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The repeats of a key held down since before the box opened would answer it at once: Enter
// held a moment long in the task field closed the notice it had just opened, unseen. A box
// takes fresh presses only.
// The keys go to the box's focused button: the filter watches the application, for the box's
// widgets, and goes with the box.
class IgnoreHeldKeys final : public QObject {
public:
    explicit IgnoreHeldKeys(QMessageBox &box)
        : QObject(&box)
        , box_(box) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !IsHeldKeyRepeat(*static_cast<QKeyEvent *>(event)))
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && (widget == &box_ || box_.isAncestorOf(widget));
    }

private:
    QMessageBox &box_;
};

// Every box of the program: on top, wide enough for its caption, answered by fresh presses.
void Prepare(QMessageBox &box) {
    KeepOnTop(box);
    MakeRoomForCaption(box);
    new IgnoreHeldKeys(box);
}

// Left to place the box, window managers put it beside the program's other windows (metacity),
// or a little off centre with a guessed frame (Qt's own placement). An explicit place is one they
// keep, and it is taken again with the real frame once the box is up.
void CentreOnScreen(QMessageBox &box) {
    box.adjustSize();
    (new FramedPlacement(box, [](const QSize &outerSize) {
        return CentredOnDesktop(DesktopRect(), outerSize);
    }))->Apply();
}

// A box that belongs to no window is one that metacity and mutter, once they have mapped it where
// it was put, move beside the program's focused window. Owned at the native level only: a
// widget parent would make the owner's child widgets native windows once the box's own is made.
void BelongTo(QMessageBox &box, const QWidget *owner) {
    if (!owner || !owner->windowHandle())
        return;
    box.winId();
    box.windowHandle()->setTransientParent(owner->windowHandle());
}

// The report holds up its main window alone: an alert that comes while it is open can be
// unfolded and closed. The window manager minimises it with the main window and brings it back
// with it. (The notice, which kwin would then centre on the main window, stays modal to all.)
void HoldUpOnly(QMessageBox &box, const QWidget *mainWindow) {
    if (!mainWindow) {
        BelongTo(box, QApplication::activeWindow());
        return;
    }
    BelongTo(box, mainWindow);
    box.setWindowModality(Qt::WindowModal);
}

} // namespace

int CaptionRoom(const QString &caption) {
    // The window manager draws the title in a font of its own, usually a bold one no larger
    // than the system's: measured in the bold system font, the caption fits in either.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarReserve;
}

void QtDialogs::ShowNotice(const std::string &text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), QString::fromStdString(text));
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    Prepare(box);
    CentreOnScreen(box);
    BelongTo(box, QApplication::activeWindow());
    box.exec();
}

void QtDialogs::ShowErrorReport(const std::string &message) {
    const QString failure = QString::fromStdString(message);
    if (openReports_.contains(failure))
        return;
    openReports_.append(failure);
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(window_logic::ErrorReportText(message)),
                    QMessageBox::Ok);
    Prepare(box);
    HoldUpOnly(box, mainWindow_);
    box.exec();
    openReports_.removeOne(failure);
}

bool QtDialogs::AskYesNo(const std::string &caption, const std::string &text) {
    QWidget *owner = QApplication::activeWindow();
    if (mainWindow_ && alertWindow_)
        owner = window_logic::ExitQuestionOwner(alertWindow_->isVisible()) ==
                        window_logic::ProgramWindow::Alert
                    ? alertWindow_
                    : mainWindow_;
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    Prepare(box);
    questionOpen_ = true;
    const bool yes = box.exec() == QMessageBox::Yes;
    questionOpen_ = false;
    return yes;
}

} // namespace platform
