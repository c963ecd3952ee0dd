// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string_view>

namespace window_logic {

// What the program promises about an alert, whatever else is open: once shown, the alert stays
// on screen (or minimised by the user) and can be unfolded, read and closed until the user
// closes it or chooses "显示主窗口"; the chime plays exactly while it is shown; no task is lost
// but by deletion, a confirmed exit or the end of the session.
//
// The decisions below are the ones the windows of both editions take from here; ProgramModel
// puts them together with what the windows do, so that every action in every state can be
// walked and the promise checked.

enum class ProgramWindow { Main, Alert };

// The exit question belongs to the alert while the alert is on screen: a window's own boxes stay
// above it, and when the box closes the activation goes back to the alert. Given to the main
// window, the question would hand it the activation, and that puts the alert away.
ProgramWindow ExitQuestionOwner(bool alertShown);

// The notice and the error report hold up only the main window: an alert that comes while one
// is open can be unfolded and closed at once.
inline constexpr ProgramWindow BoxBlocks = ProgramWindow::Main;

// An alert takes the keyboard when one of the program's windows had it as the minute pass came,
// judged before the main window is taken out of sight (the window manager then hands the focus
// on to whatever window is next). Otherwise it comes up asking for attention, and the keys stay
// where the user types.
bool AlertTakesKeyboard(bool programWindowActive);

// The alert's tick keeps it in front of every window but the program's own exit question, which
// stays above it until it is answered.
bool TickKeepsAlertInFront(bool exitQuestionOpen);

// The tray menu belongs to the application, never to the main window: opening it activates
// nothing that would put the alert away.
inline constexpr bool TrayMenuActivatesMainWindow = false;

// The program's state as the user sees it.
struct ProgramState {
    enum class Alert { Hidden, Shown, Minimised };
    enum class Main { Shown, Hidden, Minimised, OutOfSight };
    enum class Box { None, Notice, Report, Question };
    // Application: the program's own window behind the tray menu, which nobody sees.
    enum class Active { OtherProgram, Main, Alert, Box, Application };

    Alert alert = Alert::Hidden;
    bool unfolded = false;
    bool hasLines = false;
    Main main = Main::Shown;
    Box box = Box::None;
    Box boxUnder = Box::None; // the box the exit question opened over
    ProgramWindow questionOwner = ProgramWindow::Main;
    bool menuOpen = false;
    Active active = Active::Main;
    int tasks = 0; // waiting to alert
    bool running = true;

    bool operator==(const ProgramState &) const = default;
};

enum class UserAction {
    AddTask,         // "开始计时" with a task: the notice opens
    DeleteBadNumber, // "删除任务" with no number: the error report opens
    DeleteTask,      // "删除任务" with a task's number
    ClickMainWindow, // activates the main window
    CloseMainWindow, // its close box, Alt+F4
    MinimiseMainWindow,
    RestoreFromTaskbar,
    ClickBanner,
    CloseAlert,
    MinimiseAlert, // through the window menu or a window manager's key
    AnswerBox,     // OK, Enter or Esc on the notice or the report
    AnswerYes,
    AnswerNo,
    TrayRightClick,
    MenuShowMainWindow,
    MenuExit,
    MenuDismiss, // Esc or a click elsewhere
    OtherProgramActivated,
    MinutePassAlerts, // a task falls due
    MinutePassFails,  // a task that is no number: the pass's error report opens
    SessionSave,
    SessionCancel,
    SessionEnd,
    SecondStart,
};

inline constexpr std::array AllUserActions{
    UserAction::AddTask,
    UserAction::DeleteBadNumber,
    UserAction::DeleteTask,
    UserAction::ClickMainWindow,
    UserAction::CloseMainWindow,
    UserAction::MinimiseMainWindow,
    UserAction::RestoreFromTaskbar,
    UserAction::ClickBanner,
    UserAction::CloseAlert,
    UserAction::MinimiseAlert,
    UserAction::AnswerBox,
    UserAction::AnswerYes,
    UserAction::AnswerNo,
    UserAction::TrayRightClick,
    UserAction::MenuShowMainWindow,
    UserAction::MenuExit,
    UserAction::MenuDismiss,
    UserAction::OtherProgramActivated,
    UserAction::MinutePassAlerts,
    UserAction::MinutePassFails,
    UserAction::SessionSave,
    UserAction::SessionCancel,
    UserAction::SessionEnd,
    UserAction::SecondStart,
};

std::string_view NameOf(UserAction action);

// What the program does. An action the state does not allow (a click on a window that a box
// holds up, an answer with no box open) changes nothing.
ProgramState Next(const ProgramState &state, UserAction action);

// Derived from the state.
bool ChimePlays(const ProgramState &state);
bool AlertTakesInput(const ProgramState &state);
// The open box is on the screen, or minimised with the main window and back with it.
bool BoxOnScreen(const ProgramState &state);

} // namespace window_logic
