// SPDX-License-Identifier: MIT
#include "Unit2.h"

#include "platform/desktop/out_of_sight.h"
#include "platform/desktop/placement.h"
#include "platform/desktop/window_stacking.h"
#include "window_logic/alert_promise.h"
#include "window_logic/handler_guard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

QFont TahomaFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Assistive technology presents the alert window as an alert, not as an ordinary window: screen
// readers read an alert's name and description out when it becomes active.
QAccessibleInterface *AlertWindowAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("TForm2") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
    return nullptr;
}

// The description holds what a seeing user gets at a glance: the banner and the new line.
// Screen readers speak it when the alert window becomes active. Qt 6.4's bridges forward no
// Alert event (AT-SPI drops it; Windows only plays the system's alert sound, so it is sent only
// while assistive technology is in use), but it is the event meant for this.
void AnnounceAlert(QWidget &window, const QString &banner, const QString &line) {
    window.setAccessibleDescription(banner + QLatin1Char('\n') + line);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent alert(&window, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

std::uint64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Paint(QWidget &widget, QPalette::ColorRole role, const QColor &color) {
    QPalette palette = widget.palette();
    palette.setColor(role, color);
    widget.setPalette(palette);
}

} // namespace

TForm2::TForm2(QWidget &mainWindow, sound::MediaPlayer &MediaPlayer1,
               window_logic::Dialogs &dialogs, platform::WindowStacking &stacking,
               const std::filesystem::path &soundFile)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                           Qt::MSWindowsFixedSizeDialogHint)
    , mainWindow_(mainWindow)
    , dialogs_(dialogs)
    , stacking_(stacking)
    , logic_(*this, MediaPlayer1, dialogs, SteadyMilliseconds) {
    [[maybe_unused]] static const bool alertRoleInstalled =
        (QAccessible::installFactory(AlertWindowAccessible), true);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Timer Message!"));
    setAutoFillBackground(true);
    Paint(*this, QPalette::Window, Qt::white);
    setFont(TahomaFont(12));
    createControls();
    setContentHeight(CollapsedHeight);
    placement_ = new platform::FramedPlacement(*this, [this](const QSize &outerSize) {
        QRect frame({}, outerSize);
        frame.moveCenter(screen()->availableGeometry().center());
        return frame.topLeft();
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Queued, as the main window's timers: a box opened by the tick leaves the timer running.
    connect(
        Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); }, Qt::QueuedConnection);
    Timer1->setInterval(200); // started by each showing

    FormCreate(soundFile);
}

void TForm2::createControls() {
    Panel1 = new QLabel(QStringLiteral("定时任务已到，鼠标点这里查看详细！"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(Margin, Margin, ContentWidth, 41);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    Paint(*Panel1, QPalette::Window, QColor(255, 36, 36));
    Paint(*Panel1, QPalette::WindowText, QColor(255, 255, 0));
    Panel1->setFont(TahomaFont(16, true));
    Panel1->setCursor(Qt::PointingHandCursor);
    Panel1->installEventFilter(this);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(Margin, Margin + 41, ContentWidth, 7);
    Panel2->setAutoFillBackground(true);
    Paint(*Panel2, QPalette::Window, Qt::white);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(Margin, Margin + 48, ContentWidth, ExpandedHeight - 48);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFont(TahomaFont(20));
    // The text box has no label; the banner above it says what it holds.
    Memo1->setAccessibleName(Panel1->text());
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TForm2::FormCreate(const std::filesystem::path &soundFile) {
    logic_.FormCreate(soundFile);
}

QString TForm2::AlertText() const {
    return Memo1->toPlainText();
}

void TForm2::DeliverAlert(const std::string &AlertLine) {
    const QString line = QString::fromStdString(AlertLine);
    // Asked first: once the main window is out of sight, the window manager has handed the
    // focus on to another program's window.
    const bool takeKeyboard = window_logic::AlertTakesKeyboard(stacking_.ProgramHasTheKeyboard());
    Memo1->appendPlainText(line);
    platform::OutOfSight::Of(mainWindow_).MoveTo(-1000);
    if (isHidden())
        placement_->Apply();
    // Shows it, or brings it back when the user has minimised it.
    stacking_.BringToFront(*this, takeKeyboard);
    AnnounceAlert(*this, Panel1->text(), line);
}

void TForm2::FormShow() {
    logic_.FormShow();
    if (!Timer1->isActive())
        Timer1->start();
}

// Once hidden and silent, the window needs no tick until it is shown again.
void TForm2::Timer1Timer() {
    if (!logic_.Timer1Timer())
        Timer1->stop();
}

// Minimised, the window still waits for the user: the tick goes on looking after it.
bool TForm2::IsShown() const {
    return !isHidden();
}

// The stay-on-top flag is set once at creation; setting it again would recreate the native
// window. Keeping in front does not take the keyboard from other programs on every tick.
void TForm2::KeepInFront() {
    stacking_.KeepInFront(*this);
}

void TForm2::RingBell() {
    QApplication::beep();
}

void TForm2::Panel1Click() {
    setContentHeight(ContentHeight() < ExpandedHeight ? ExpandedHeight : CollapsedHeight);
}

void TForm2::FormClose() {
    hide();
    Memo1->clear();
    platform::OutOfSight::Of(mainWindow_).BringBackIfHidden();
}

void TForm2::setContentHeight(int contentHeight) {
    setFixedSize(ContentWidth + 2 * Margin, contentHeight + 2 * Margin);
}

// Every hiding passes here while the window is still on the screen, wherever it was put.
void TForm2::setVisible(bool visible) {
    if (!visible && isVisible())
        placement_->KeepWhereItIs();
    QWidget::setVisible(visible);
}

void TForm2::showEvent(QShowEvent *event) {
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

// A hidden window's sound stops at once rather than at the next tick, which could be 200 ms
// away; the tick comes once the event that hid the window is done, so that a window shown
// again by that same event plays on without a break.
void TForm2::hideEvent(QHideEvent *event) {
    if (!event->spontaneous() && Timer1->isActive()) {
        QTimer::singleShot(0, this, [this] { Timer1Timer(); });
        Timer1->start(); // the next regular tick a whole interval later
    }
    QWidget::hideEvent(event);
}

// The close is handled by hiding; an accepted close would also destroy the native window, and
// the next alert would map a new one that the window manager places and stacks afresh.
void TForm2::closeEvent(QCloseEvent *event) {
    window_logic::RunHandler(dialogs_, [this] { FormClose(); });
    event->ignore();
}

bool TForm2::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Panel1 && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            Panel1->rect().contains(mouse->position().toPoint()))
            Panel1Click();
    }
    return QWidget::eventFilter(watched, event);
}
