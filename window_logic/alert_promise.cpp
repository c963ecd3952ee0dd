// SPDX-License-Identifier: MIT
#include "window_logic/alert_promise.h"

#include <algorithm>
#include <utility>

namespace window_logic {

// Holds the rules by which the alert, the main window and the boxes give way to each other, and a
// model of the program as a state machine. Next copies the state it is given, applies one action
// to the copy, mostly through the helpers, and returns it, so nothing is shared between calls. The
// model asks the same owner and keyboard rules that are offered to the real windows. The chime,
// the alert's input and the box's visibility are not stored but worked out from a state.
ProgramWindow ExitQuestionOwner(bool alertShown) {
    return alertShown ? ProgramWindow::Alert : ProgramWindow::Main;
}

bool AlertTakesKeyboard(bool programWindowActive) {
    return programWindowActive;
}

bool TickKeepsAlertInFront(bool exitQuestionOpen) {
    return !exitQuestionOpen;
}

namespace {

using State = ProgramState;
using Alert = State::Alert;
using Main = State::Main;
using Box = State::Box;
using Active = State::Active;

// Enough for the walk to meet every case: none, one, more than one.
constexpr int MostTasks = 2;

bool AlertUp(const State &state) {
    return state.alert != Alert::Hidden;
}

// The user can click into the main window and its controls.
bool MainTakesInput(const State &state) {
    return state.running && state.main == Main::Shown && state.box == Box::None;
}

// A box that closes hands the activation back to its owner; the main window, out of sight or
// hidden, hands it on to the alert.
Active AfterBox(const State &state, ProgramWindow owner) {
    // The alert that owned the question can be gone by now: SecondStart hides it under an open
    // question, and the activation then goes to the main window.
    if (owner == ProgramWindow::Alert && state.alert == Alert::Shown)
        return Active::Alert;
    if (state.main == Main::Shown)
        return Active::Main;
    return state.alert == Alert::Shown ? Active::Alert : Active::Application;
}

// The main window becomes the program's active window: the alert goes, its lines stay.
void ActivateMain(State &state) {
    state.active = Active::Main;
    state.alert = Alert::Hidden;
}

// The user turns to the main window: the alert goes, even where a box of the main window comes
// back with it and keeps the keys.
void ShowMainWindow(State &state) {
    state.main = Main::Shown;
    ActivateMain(state);
    if (state.box != Box::None)
        state.active = Active::Box;
}

// A box already open stays; only AskExit puts one box over another.
void OpenBox(State &state, Box box) {
    if (state.box != Box::None)
        return;
    state.box = box;
    state.active = Active::Box;
}

// Needs a waiting task, which Next checks, or the count would fall below 0. Only the exit question
// keeps the keys from an alert while the program is active. With tasks = 2 and a notice active
// over the shown main window, the pass leaves tasks = 1, the main window out of sight and the
// alert active, with the notice still open; with the question in its place, the question stays
// active.
void MinutePassAlerts(State &state) {
    const bool programActive = state.active != Active::OtherProgram;
    --state.tasks;
    state.hasLines = true;
    if (state.main == Main::Shown)
        state.main = Main::OutOfSight;
    state.alert = Alert::Shown;
    if (AlertTakesKeyboard(programActive) && state.box != Box::Question)
        state.active = Active::Alert;
}

// Sets the box itself, since OpenBox would take the activation from another program.
void MinutePassFails(State &state) {
    if (state.box != Box::None)
        return; // an open report of the same failure is not shown again
    state.box = Box::Report;
    if (state.active != Active::OtherProgram)
        state.active = Active::Box;
}

// Yes resets the whole state first, so that all ended states compare equal whatever came before.
// No uncovers the box that the question was opened over: with a notice beneath, box becomes
// Notice, boxUnder None and the activation stays with a box.
void Answer(State &state, bool yes) {
    if (yes) {
        state = State{};
        state.running = false;
        state.main = Main::Hidden;
        state.active = Active::OtherProgram;
        return;
    }
    state.box = state.boxUnder;
    state.boxUnder = Box::None;
    state.active = state.box != Box::None ? Active::Box : AfterBox(state, state.questionOwner);
}

void AskExit(State &state) {
    state.menuOpen = false;
    if (state.box == Box::Question)
        return; // one question at a time
    // A second question here would save Question as the box beneath and lose the notice or report.
    state.boxUnder = state.box;
    state.box = Box::Question;
    // Fixed as the question opens and used again by Answer, as the alert may change in between. A
    // minimised alert does not count as shown, so the main window is the owner then.
    state.questionOwner = ExitQuestionOwner(state.alert == Alert::Shown);
    state.active = Active::Box;
}

void AlertAction(State &state, UserAction action) {
    if (!AlertTakesInput(state))
        return;
    state.active = Active::Alert;
    if (action == UserAction::ClickBanner) {
        state.unfolded = !state.unfolded;
    } else if (action == UserAction::CloseAlert) {
        state.alert = Alert::Hidden;
        // Only closing drops the lines; minimising, or turning to the main window, keeps them.
        state.hasLines = false;
    } else {
        state.alert = Alert::Minimised;
        state.active = Active::Application;
    }
}

void MainWindowAction(State &state, UserAction action) {
    if (!MainTakesInput(state)) {
        if (action == UserAction::ClickMainWindow && state.main == Main::Shown &&
            state.box != Box::None)
            state.active = Active::Box; // a click on the held-up window goes to its box
        return;
    }
    switch (action) {
    case UserAction::AddTask:
        // The cap keeps the number of states finite: adding at 2 leaves 2.
        state.tasks = std::min(state.tasks + 1, MostTasks);
        OpenBox(state, Box::Notice);
        break;
    case UserAction::DeleteBadNumber:
        OpenBox(state, Box::Report);
        break;
    case UserAction::DeleteTask:
        state.tasks = std::max(state.tasks - 1, 0);
        ActivateMain(state);
        break;
    case UserAction::ClickMainWindow:
        ActivateMain(state);
        break;
    // Closing only hides the window: the program runs on and its tasks stay.
    case UserAction::CloseMainWindow:
        state.main = Main::Hidden;
        state.active = state.alert == Alert::Shown ? Active::Alert : Active::OtherProgram;
        break;
    default: // MinimiseMainWindow
        state.main = Main::Minimised;
        state.active = state.alert == Alert::Shown ? Active::Alert : Active::OtherProgram;
        break;
    }
}

} // namespace

// Follows the alert window, not its lines: a minimised alert still chimes, while one put away by
// the main window is silent though its lines stay.
bool ChimePlays(const ProgramState &state) {
    return state.running && AlertUp(state);
}

// A notice or report does not hold up the alert, only the exit question does.
bool AlertTakesInput(const ProgramState &state) {
    return state.running && state.alert == Alert::Shown && state.box != Box::Question;
}

// A box belongs to the main window: it is minimised with it and comes back with it, and is on
// the screen otherwise, out of sight or not.
bool BoxOnScreen(const ProgramState &state) {
    return state.box != Box::None && state.main != Main::Minimised;
}

// An ended program stays as it is, whatever the action.
ProgramState Next(const ProgramState &state, UserAction action) {
    State next = state;
    if (!state.running)
        return next;
    switch (action) {
    case UserAction::AddTask:
    case UserAction::DeleteBadNumber:
    case UserAction::DeleteTask:
    case UserAction::ClickMainWindow:
    case UserAction::CloseMainWindow:
    case UserAction::MinimiseMainWindow:
        MainWindowAction(next, action);
        break;
    case UserAction::RestoreFromTaskbar:
        if (next.main == Main::Minimised)
            next.main = Main::Shown;
        if (next.alert == Alert::Minimised)
            next.alert = Alert::Shown;
        // A box comes before the alert, and the alert before the main window: with a notice open
        // and both windows restored, the notice is active.
        next.active = next.box != Box::None        ? Active::Box
                      : next.alert == Alert::Shown ? Active::Alert
                                                   : Active::Main;
        break;
    case UserAction::ClickBanner:
    case UserAction::CloseAlert:
    case UserAction::MinimiseAlert:
        AlertAction(next, action);
        break;
    case UserAction::AnswerBox:
        if (next.box == Box::Notice || next.box == Box::Report) {
            next.box = Box::None;
            next.active = AfterBox(next, ProgramWindow::Main);
        }
        break;
    case UserAction::AnswerYes:
    case UserAction::AnswerNo:
        if (next.box == Box::Question)
            Answer(next, action == UserAction::AnswerYes);
        break;
    case UserAction::TrayRightClick:
        next.menuOpen = true;
        next.active = Active::Application;
        break;
    case UserAction::MenuShowMainWindow:
        // Tests and closes the menu in one step, so the action does nothing when no menu is open.
        if (std::exchange(next.menuOpen, false))
            ShowMainWindow(next);
        break;
    case UserAction::MenuExit:
        if (next.menuOpen)
            AskExit(next);
        break;
    case UserAction::MenuDismiss:
        next.menuOpen = false;
        break;
    case UserAction::OtherProgramActivated:
        next.menuOpen = false;
        next.active = Active::OtherProgram;
        break;
    case UserAction::MinutePassAlerts:
        if (next.tasks > 0)
            MinutePassAlerts(next);
        break;
    case UserAction::MinutePassFails:
        MinutePassFails(next);
        break;
    case UserAction::SessionSave:
    case UserAction::SessionCancel:
        break;
    // Ends the program just as a confirmed exit does, whether or not a question is open.
    case UserAction::SessionEnd:
        Answer(next, true);
        break;
    // Needs no open menu and works under any box, the exit question included, which stays open and
    // active while the alert is hidden.
    case UserAction::SecondStart:
        next.menuOpen = false;
        ShowMainWindow(next);
        break;
    }
    return next;
}

std::string_view NameOf(UserAction action) {
    // The names are found by position, so they must keep the order of UserAction. The size comes
    // from AllUserActions: a name too many does not compile, but one too few leaves an empty name
    // at the end.
    constexpr std::array<std::string_view, AllUserActions.size()> names{
        "AddTask",         "DeleteBadNumber",       "DeleteTask",         "ClickMainWindow",
        "CloseMainWindow", "MinimiseMainWindow",    "RestoreFromTaskbar", "ClickBanner",
        "CloseAlert",      "MinimiseAlert",         "AnswerBox",          "AnswerYes",
        "AnswerNo",        "TrayRightClick",        "MenuShowMainWindow", "MenuExit",
        "MenuDismiss",     "OtherProgramActivated", "MinutePassAlerts",   "MinutePassFails",
        "SessionSave",     "SessionCancel",         "SessionEnd",         "SecondStart"};
    return names.at(static_cast<std::size_t>(action));
}

} // namespace window_logic
