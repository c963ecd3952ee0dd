// SPDX-License-Identifier: MIT
#pragma once

#include "schedule/alert_sink.h"
#include "window_logic/alert_window.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace platform {
class FramedPlacement;
class WindowStacking;
} // namespace platform
namespace window_logic {
class Dialogs;
}

// The alert window: a red banner that unfolds to show the alert lines, kept in front of every
// other window while shown, with the reminder sound looping for as long as it is shown. The
// sound and the tick are window_logic::AlertWindow; this class is the window they act on.
class TForm2 : public QWidget, public schedule::AlertSink, private window_logic::AlertWindowView {
    Q_OBJECT

public:
    // Heights of the area inside the window's margin: banner only, and banner with the text.
    static constexpr int CollapsedHeight = 42;
    static constexpr int ExpandedHeight = 350;
    static constexpr int Margin = 5;
    static constexpr int ContentWidth = 852;

    // The main window is moved out of sight by each alert; stacking keeps this window in front.
    // soundFile is opened at once.
    TForm2(QWidget &mainWindow, sound::MediaPlayer &MediaPlayer1, window_logic::Dialogs &dialogs,
           platform::WindowStacking &stacking, const std::filesystem::path &soundFile);

    void DeliverAlert(const std::string &AlertLine) override;

    int ContentHeight() const { return height() - 2 * Margin; }
    QString AlertText() const;

    // The sound replays once its position passes this point, 50 ms before its end.
    std::int32_t LoopThreshold() const { return logic_.LoopThreshold(); }

    void Timer1Timer();
    void Panel1Click();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const std::filesystem::path &soundFile);
    void FormShow();
    void FormClose();
    bool IsShown() const override;
    void KeepInFront() override;
    void RingBell() override;
    void createControls();
    void setContentHeight(int contentHeight);

    QWidget &mainWindow_;
    window_logic::Dialogs &dialogs_;
    platform::WindowStacking &stacking_;
    window_logic::AlertWindow logic_;
    // Centred on the work area at the first showing, where it was at every later one.
    platform::FramedPlacement *placement_;

    QTimer *Timer1;
    QPlainTextEdit *Memo1;
    QLabel *Panel1;
    QWidget *Panel2;
};
