// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "Unit2.h"
#include "platform/desktop/out_of_sight.h"
#include "platform/desktop/placement.h"
#include "platform/services/field_accessible.h"
#include "platform/services/focus_announcement.h"
#include "platform/services/held_keys.h"
#include "platform/tray/tray_icon.h"
#include "platform/widgets/gapped_label.h"
#include "platform/widgets/single_line_field.h"
#include "platform/widgets/up_down.h"
#include "window_logic/dialogs.h"
#include "window_logic/entry_keys.h"
#include "window_logic/handler_guard.h"
#include "window_logic/list_cells.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ClientWidth = 426;
constexpr int ClientHeight = 368;
// Docking the tray icon sends the X server and the tray a good deal of traffic, which, sent
// before the window manager has mapped the main window, delays it (by about 2.5 ms, measured
// under openbox). A quarter of a second later the window is up, and the wait goes unnoticed.
constexpr std::chrono::milliseconds TrayIconDelay(250);
const QString Space = QString::fromUtf8(schedule::Blank.data(), schedule::Blank.size());

template <typename Widget> Widget *Named(Widget *widget, const char *name, const QRect &geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A control anchored to the right edge moves with it; one anchored to both edges stretches.
void MoveWithRightEdge(QWidget *widget, int designLeft, int growth) {
    widget->move(designLeft + growth, widget->y());
}

void StretchWithRightEdge(QWidget *widget, int designWidth, int growth) {
    widget->resize(designWidth + growth, widget->height());
}

} // namespace

// The list control's cells. A missing cell fails, which leaves the rest of its row as it was.
class ListViewCells final : public window_logic::ListCells {
public:
    explicit ListViewCells(QTableWidget &list)
        : list_(list) {}

    void WriteCell(int row, int column, std::string_view text) override {
        QTableWidgetItem *cell = list_.item(row - 1, column);
        if (!cell)
            throw std::out_of_range("the task list has no such cell");
        cell->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

private:
    QTableWidget &list_;
};

TForm1::TForm1(window_logic::Dialogs &dialogs, platform::LocaleClock &clock,
               platform::TrayIcon &trayIcon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , dialogs_(dialogs)
    , clock_(clock)
    , logic_(dialogs, clock)
    , TrayIcon1(trayIcon) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("100Quorlin V9"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    setFont(font);
    resize(ClientWidth, ClientHeight);

    platform::InstallFieldAccessible();
    createControls();
    setTabOrder();
    createTrayIcon();
    const auto centred = [](const QSize &outerSize) {
        return platform::CentredOnDesktop(platform::DesktopRect(), outerSize);
    };
    centring_ = new platform::FramedPlacement(*this, centred);
    auto &outOfSight = platform::OutOfSight::Of(*this);
    outOfSight.ComeBackAt(centred);
    outOfSight.WhenHidden([this] { return TrayIcon1.Available(); }, [this] { ShowCentred(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Queued, as every timer of the program: Qt fires no timer again while its own timeout is
    // being handled, and a box that a handler opens runs its event loop inside it. Run from the
    // queue, the handler leaves the timer free, and the countdown goes on while the box waits.
    connect(
        Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); }, Qt::QueuedConnection);
    Timer1->setInterval(2000); // runs while the window is shown
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    connect(
        Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); }, Qt::QueuedConnection);
    Timer2->start(60000);

    window_logic::RunHandler(dialogs_, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::createControls() {
    createEntryRow();
    createTaskList();
    createDeletionRow();
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

void TForm1::createEntryRow() {
    // Drawn first so that the fields sit on top of it, in the gaps its blanks leave.
    Label1 = Named(new platform::GappedLabel(
                       QStringLiteral("定时             小时              分钟，去做"), this),
                   "Label1", {8, 16, 216, 14});

    Edit1 = Named(new QLineEdit(QStringLiteral("0"), this), "Edit1", {35, 13, 30, 22});
    UpDown1 = Named(new platform::UpDown(*Edit1, 0, 999, this), "UpDown1", {65, 13, 15, 22});
    Edit2 = Named(new QLineEdit(QStringLiteral("0"), this), "Edit2", {114, 13, 30, 22});
    UpDown2 = Named(new platform::UpDown(*Edit2, 0, 59, this), "UpDown2", {144, 13, 15, 22});
    Edit3 = Named(new QLineEdit(this), "Edit3", {230, 13, 108, 22});
    Label1->SetCovers({Edit1, UpDown1, Edit2, UpDown2, Edit3});
    Button1 =
        Named(new QPushButton(QStringLiteral("开始计时"), this), "Button1", {345, 11, 74, 25});
    // Enter on a focused button presses it, as Space does.
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Screen readers name each field after the words beside it; the label behind the fields
    // is one text, so it cannot be any one field's buddy.
    Edit1->setAccessibleName(QStringLiteral("小时"));
    UpDown1->NameAfter(QStringLiteral("小时"));
    Edit2->setAccessibleName(QStringLiteral("分钟"));
    UpDown2->NameAfter(QStringLiteral("分钟"));
    Edit3->setAccessibleName(QStringLiteral("去做"));

    for (QLineEdit *field : {Edit1, Edit2, Edit3}) {
        field->installEventFilter(this);
        platform::KeepOneLineOfAnyLength(*field);
    }
    // Typed characters are filtered as keys; an input method would slip past the filter.
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TForm1::createTaskList() {
    ListView1 = Named(new QTableWidget(0, 4, this), "ListView1", {8, 47, 411, 233});
    ListView1->setAccessibleName(QStringLiteral("任务列表"));
    ListView1->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("小时"),
                                          QStringLiteral("分钟"), QStringLiteral("任务")});
    const int columnWidths[] = {50, 50, 50, 234};
    for (int column = 0; column < 4; ++column)
        ListView1->setColumnWidth(column, columnWidths[column]);
    ListView1->verticalHeader()->hide();
    ListView1->horizontalHeader()->setSectionsClickable(false);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false);
    ListView1->setTabKeyNavigation(false);
    ListView1->setWordWrap(false);
    ListView1->viewport()->installEventFilter(this);
}

void TForm1::createDeletionRow() {
    CheckBox2 = Named(new QCheckBox(QStringLiteral("开启音乐声提醒功能"), this), "CheckBox2",
                      {8, 284, 137, 17});
    LabeledEdit1 = Named(new QLineEdit(this), "LabeledEdit1", {290, 291, 49, 22});
    LabeledEdit1Label = Named(new QLabel(QStringLiteral("任务编号"), this), "LabeledEdit1Label",
                              {239, 295, 48, 14});
    LabeledEdit1Label->setBuddy(LabeledEdit1);
    platform::KeepOneLineOfAnyLength(*LabeledEdit1);
    Button2 =
        Named(new QPushButton(QStringLiteral("删除任务"), this), "Button2", {344, 289, 75, 25});
    CheckBox1 = Named(new QCheckBox(QStringLiteral("剩余一分钟时就提前给出提示。"), this),
                      "CheckBox1", {8, 304, 193, 17});
    // Nothing reads the check boxes: the early alert and its sound always come.
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    Button2->setAutoDefault(true);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm1::setTabOrder() {
    const QList<QWidget *> order = {Edit1,   Edit2,     Button1,      Edit3,    ListView1,
                                    Button2, CheckBox1, LabeledEdit1, CheckBox2};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    for (QLineEdit *field : {Edit1, Edit2, Edit3, LabeledEdit1})
        platform::AnnounceEmptyFieldOnTab(*field);
}

void TForm1::createTrayIcon() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *N1 = PopupMenu1->addAction(QStringLiteral("显示主窗口"));
    N1->setObjectName(QStringLiteral("N1"));
    QAction *N3 = PopupMenu1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    QAction *N2 = PopupMenu1->addAction(QStringLiteral("退出"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });

    connect(&TrayIcon1, &platform::TrayIcon::AvailabilityChanged, this,
            [this](bool available) { trayAvailabilityChanged(available); });
    QTimer::singleShot(TrayIconDelay, this, [this, toolTip = QCoreApplication::applicationName()] {
        TrayIcon1.Show(windowIcon(), toolTip, *PopupMenu1);
    });
}

// A hidden main window with no icon to bring it back would leave the program out of reach. It
// comes back without the focus: activating it would hide an alert that may be on screen.
void TForm1::trayAvailabilityChanged(bool available) {
    if (available || !isHidden() || Tag == ExitTag || session_.Ended())
        return;
    window_logic::RunHandler(dialogs_, [this] {
        centring_->Apply();
        // What Qt's platform plugins read when a window maps (the widget attribute is read only
        // when the native window is made); on X it maps with a user time of 0.
        const char *withoutFocus = "_q_showWithoutActivating";
        if (windowHandle())
            windowHandle()->setProperty(withoutFocus, true);
        show();
        windowHandle()->setProperty(withoutFocus, QVariant());
    });
}

void TForm1::AttachAlertWindow(TForm2 &alertWindow) {
    alertWindow_ = &alertWindow;
}

void TForm1::OnSession(window_logic::SessionEvent event) {
    if (session_.On(event))
        QCoreApplication::exit(0);
}

void TForm1::ShowCentred() {
    // The user turns to the main window: the alert goes, whether or not a box of the main
    // window takes the activation.
    if (alertWindow_)
        alertWindow_->hide();
    platform::OutOfSight::Of(*this).Cancel();
    centring_->Apply();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The table and the list are built in step: row n always stands for slot n.
void TForm1::FormCreate() {
    ListView1->setRowCount(0);
    logic_.FormCreate();
    ListView1->setRowCount(schedule::SlotCount);
    for (int row = 0; row < schedule::SlotCount; ++row)
        for (int column = 0; column < 4; ++column)
            ListView1->setItem(row, column, new QTableWidgetItem(Space));
    listCells_ = std::make_unique<ListViewCells>(*ListView1);
    listRows_ = std::make_unique<window_logic::ChangedCells>(*listCells_);
}

void TForm1::Edit1KeyPress(QChar &Key, bool Held) {
    countFieldKeyPress(Key, Held, Edit2);
}

void TForm1::Edit2KeyPress(QChar &Key, bool Held) {
    countFieldKeyPress(Key, Held, Edit3);
}

void TForm1::countFieldKeyPress(QChar &Key, bool Held, QLineEdit *nextField) {
    char32_t typed = Key.unicode();
    if (window_logic::CountFieldKeyPress(typed, Held) == window_logic::KeyFollowUp::FocusNextField)
        nextField->setFocus(Qt::TabFocusReason);
    if (typed == window_logic::NoKey)
        Key = QChar();
}

void TForm1::Edit3KeyPress(QChar &Key, bool Held) {
    if (window_logic::TaskFieldKeyPress(Key.unicode(), Held) ==
        window_logic::KeyFollowUp::ClickButton1)
        Button1->click();
}

void TForm1::Edit1Exit() {
    countFieldExit(Edit1);
}

void TForm1::Edit2Exit() {
    countFieldExit(Edit2);
}

// Set only when it changes: setting a text moves the caret and clears the selection.
void TForm1::countFieldExit(QLineEdit *field) {
    if (const auto text = window_logic::CountFieldExit(field->text().toStdString()))
        field->setText(QString::fromStdString(*text));
}

void TForm1::Button1Click() {
    logic_.Button1Click(Edit1->text().toStdString(), Edit2->text().toStdString(),
                        Edit3->text().toStdString());
}

void TForm1::Button2Click() {
    logic_.Button2Click(LabeledEdit1->text().toStdString());
}

void TForm1::ListView1Click() {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        LabeledEdit1->setText(ListView1->item(selected.first().row(), 0)->text());
}

void TForm1::Timer1Timer() {
    logic_.Timer1Timer(*listRows_);
}

void TForm1::Timer2Timer() {
    logic_.Timer2Timer(*alertWindow_);
}

void TForm1::FormClose(CloseAction &Action) {
    if (session_.Ended())
        return;
    // Without a notification area a hidden window could never be brought back.
    if (!TrayIcon1.Available()) {
        if (logic_.ConfirmExit()) {
            Tag = ExitTag;
            return;
        }
        showMinimized();
        Action = CloseAction::None;
        return;
    }
    hide();
    if (Tag != ExitTag)
        Action = CloseAction::None;
}

void TForm1::FormActivate() {
    if (alertWindow_)
        alertWindow_->hide();
}

void TForm1::N1Click() {
    ShowCentred();
}

void TForm1::N2Click() {
    if (logic_.ConfirmExit()) {
        Tag = ExitTag;
        close();
    }
}

bool TForm1::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate)
        window_logic::RunHandler(dialogs_, [this] { FormActivate(); });
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent *event) {
    CloseAction action = CloseAction::Hide;
    window_logic::RunHandler(dialogs_, [this, &action] { FormClose(action); });
    if (action == CloseAction::None) {
        event->ignore();
        return;
    }
    event->accept();
    // quit() would first ask every window to close, and the alert window answers a close by
    // hiding: with an alert shown the program would not end.
    QCoreApplication::exit(0);
}

void TForm1::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        clock_.ReloadFormats();
    QWidget::changeEvent(event);
}

// Nobody can see a hidden list, so it is not refreshed: the program then sleeps in the tray
// between minute passes. The list is brought up to date the moment the window shows.
void TForm1::showEvent(QShowEvent *event) {
    Timer1Timer();
    Timer1->start();
    QWidget::showEvent(event);
}

void TForm1::hideEvent(QHideEvent *event) {
    Timer1->stop();
    QWidget::hideEvent(event);
}

void TForm1::resizeEvent(QResizeEvent *event) {
    const int growth = width() - ClientWidth;
    StretchWithRightEdge(Edit3, 108, growth);
    StretchWithRightEdge(ListView1, 411, growth);
    MoveWithRightEdge(Button1, 345, growth);
    MoveWithRightEdge(Button2, 344, growth);
    MoveWithRightEdge(LabeledEdit1, 290, growth);
    MoveWithRightEdge(LabeledEdit1Label, 239, growth);
    QWidget::resizeEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterTypedKey(watched, static_cast<QKeyEvent *>(event)) ||
               QWidget::eventFilter(watched, event);
    case QEvent::FocusOut:
        fieldExited(watched, static_cast<QFocusEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        if (watched == ListView1->viewport() &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            ListView1Click();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Hands a typed character to the field's key handler; true when the handler discarded it.
// Tab and Delete are navigation and editing keys, not typed characters.
bool TForm1::filterTypedKey(QObject *watched, QKeyEvent *event) {
    if (event->text().isEmpty() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
        event->key() == Qt::Key_Delete)
        return false;
    QChar Key = event->text().front();
    const bool Held = platform::IsHeldKeyRepeat(*event);
    if (watched == Edit1)
        Edit1KeyPress(Key, Held);
    else if (watched == Edit2)
        Edit2KeyPress(Key, Held);
    else if (watched == Edit3)
        Edit3KeyPress(Key, Held);
    return Key.isNull();
}

// The exit handlers run when the focus moves to another control of this window, not when the
// whole window loses the focus.
void TForm1::fieldExited(QObject *watched, QFocusEvent *event) {
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (watched == Edit1)
        Edit1Exit();
    else if (watched == Edit2)
        Edit2Exit();
}
