// SPDX-License-Identifier: MIT
#pragma once

#include "platform/services/date_time_text.h"
#include "window_logic/main_window.h"
#include "window_logic/session.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;
class ListViewCells;
class TForm2;

namespace window_logic {
class ChangedCells;
class Dialogs;
} // namespace window_logic
namespace platform {
class FramedPlacement;
class GappedLabel;
class TrayIcon;
class UpDown;
} // namespace platform

// The value of the main window's Tag that lets its close end the program.
inline constexpr int ExitTag = 886;

// The main window: task entry, the list of all task slots, deletion by number, and the tray
// icon. What its handlers do with the task table and the countdown is window_logic::MainWindow;
// they read the controls, call it and show what comes back.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    enum class CloseAction { Hide, None };

    // trayIcon is the notification area's icon; without one, closing asks to exit instead.
    TForm1(window_logic::Dialogs &dialogs, platform::LocaleClock &clock,
           platform::TrayIcon &trayIcon);
    ~TForm1() override;

    // The alert window is created after the main window and receives the countdown's alerts.
    void AttachAlertWindow(TForm2 &alertWindow);

    // What the desktop session says: at its end the program ends at once, and closes go
    // through without the question; a save or a cancelled log-off changes nothing.
    void OnSession(window_logic::SessionEvent event);

    // Shows the window in the middle of the desktop and brings it to the front.
    void ShowCentred();

    const schedule::TaskTable &Tasks() const { return logic_.Tasks(); }

    int Tag = 0;

    void Edit1KeyPress(QChar &Key, bool Held);
    void Edit2KeyPress(QChar &Key, bool Held);
    void Edit3KeyPress(QChar &Key, bool Held);
    void Edit1Exit();
    void Edit2Exit();
    void Button1Click();
    void Button2Click();
    void ListView1Click();
    void Timer1Timer();
    void Timer2Timer();
    void FormClose(CloseAction &Action);
    void FormActivate();
    void N1Click();
    void N2Click();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void createControls();
    void createEntryRow();
    void createTaskList();
    void createDeletionRow();
    void createTrayIcon();
    void trayAvailabilityChanged(bool available);
    void setTabOrder();
    void countFieldKeyPress(QChar &Key, bool Held, QLineEdit *nextField);
    void countFieldExit(QLineEdit *field);
    bool filterTypedKey(QObject *watched, QKeyEvent *event);
    void fieldExited(QObject *watched, QFocusEvent *event);

    window_logic::Dialogs &dialogs_;
    platform::LocaleClock &clock_;
    window_logic::MainWindow logic_;
    TForm2 *alertWindow_ = nullptr;
    window_logic::Session session_;

    platform::GappedLabel *Label1;
    QLineEdit *Edit1;
    platform::UpDown *UpDown1;
    QLineEdit *Edit2;
    platform::UpDown *UpDown2;
    QLineEdit *Edit3;
    QPushButton *Button1;
    QTableWidget *ListView1;
    std::unique_ptr<ListViewCells> listCells_;
    std::unique_ptr<window_logic::ChangedCells> listRows_;
    QCheckBox *CheckBox2;
    QLabel *LabeledEdit1Label;
    QLineEdit *LabeledEdit1;
    QPushButton *Button2;
    QCheckBox *CheckBox1;
    platform::FramedPlacement *centring_;
    QTimer *Timer1;
    QTimer *Timer2;
    QMenu *PopupMenu1;
    platform::TrayIcon &TrayIcon1;
};
