// SPDX-License-Identifier: MIT
#include "window_logic/alert_promise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using window_logic::AllUserActions;
using window_logic::Next;
using window_logic::ProgramState;
using window_logic::ProgramWindow;
using window_logic::UserAction;
using A = UserAction;
using Alert = ProgramState::Alert;
using Box = ProgramState::Box;
using Main = ProgramState::Main;
using Active = ProgramState::Active;

auto Key(const ProgramState &s) {
    return std::tuple(s.alert, s.unfolded, s.hasLines, s.main, s.box, s.boxUnder, s.questionOwner,
                      s.menuOpen, s.active, s.tasks, s.running);
}
struct ByKey {
    bool operator()(const ProgramState &a, const ProgramState &b) const { return Key(a) < Key(b); }
};

// Every state the program can reach from its start by the user's actions and the clock's.
std::vector<ProgramState> ReachableStates() {
    std::set<ProgramState, ByKey> seen{ProgramState{}};
    std::deque<ProgramState> queue{ProgramState{}};
    std::vector<ProgramState> states;
    while (!queue.empty()) {
        const ProgramState state = queue.front();
        queue.pop_front();
        states.push_back(state);
        for (const UserAction action : AllUserActions)
            if (const ProgramState next = Next(state, action); seen.insert(next).second)
                queue.push_back(next);
    }
    return states;
}

const std::vector<ProgramState> &States() {
    static const std::vector<ProgramState> states = ReachableStates();
    return states;
}

bool AlertUp(const ProgramState &s) {
    return s.running && s.alert != Alert::Hidden;
}

bool OneOf(UserAction action, std::initializer_list<UserAction> actions) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

std::string Describe(const ProgramState &s, UserAction action) {
    return std::string(window_logic::NameOf(action)) +
           " in state alert=" + std::to_string(int(s.alert)) +
           " main=" + std::to_string(int(s.main)) + " box=" + std::to_string(int(s.box)) +
           " active=" + std::to_string(int(s.active)) + " menu=" + std::to_string(s.menuOpen) +
           " tasks=" + std::to_string(s.tasks);
}

// The walk has to meet the cases the promise is about, or it proves nothing.
TEST(AlertPromise, TheWalkMeetsAlertsWithEveryBoxAndTheMenu) {
    const auto met = [](auto predicate) {
        return std::any_of(States().begin(), States().end(), predicate);
    };
    for (const Box box : {Box::Notice, Box::Report, Box::Question})
        EXPECT_TRUE(met([box](const ProgramState &s) {
            return s.alert == Alert::Shown && s.box == box;
        })) << int(box);
    EXPECT_TRUE(met([](const ProgramState &s) { return s.alert == Alert::Shown && s.menuOpen; }));
    EXPECT_TRUE(met([](const ProgramState &s) {
        return s.alert == Alert::Minimised && s.main == Main::Minimised;
    }));
    EXPECT_TRUE(met([](const ProgramState &s) {
        return s.alert == Alert::Shown && s.main == Main::Hidden &&
               s.active == Active::OtherProgram;
    }));
}

// Once shown, the alert goes only when the user closes it, turns to the main window on the
// screen, or the program ends; the chime starts with an alert and stops only with it.
TEST(AlertPromise, EveryActionInEveryStateKeepsTheAlertUntilTheUserPutsItAway) {
    for (const ProgramState &state : States())
        for (const UserAction action : AllUserActions) {
            const ProgramState next = Next(state, action);
            if (AlertUp(state) && !AlertUp(next)) {
                EXPECT_TRUE(OneOf(action, {A::CloseAlert, A::ClickMainWindow, A::DeleteTask,
                                           A::MenuShowMainWindow, A::SecondStart, A::AnswerYes,
                                           A::SessionEnd}))
                    << Describe(state, action);
            }
            EXPECT_EQ(window_logic::ChimePlays(next), AlertUp(next)) << Describe(state, action);
            if (!window_logic::ChimePlays(state) && window_logic::ChimePlays(next)) {
                EXPECT_EQ(action, A::MinutePassAlerts) << Describe(state, action);
            }
            if (next.alert == Alert::Minimised && state.alert != Alert::Minimised) {
                EXPECT_EQ(action, A::MinimiseAlert) << Describe(state, action);
            }
        }
}

// From any state with an alert up, the user can unfold it, read it and close it: a question
// is answered first, a minimised alert restored; a notice or a report in the way is not.
TEST(AlertPromise, AnAlertUpCanAlwaysBeUnfoldedAndClosed) {
    for (const ProgramState &state : States()) {
        if (!AlertUp(state))
            continue;
        ProgramState s = state;
        if (s.box == Box::Question)
            s = Next(s, A::AnswerNo);
        if (s.alert == Alert::Minimised)
            s = Next(s, A::RestoreFromTaskbar);
        ASSERT_EQ(s.alert, Alert::Shown) << Describe(state, A::ClickBanner);
        const Box waiting = state.box == Box::Question ? state.boxUnder : state.box;
        EXPECT_EQ(s.box, waiting) << Describe(state, A::AnswerNo);
        const ProgramState unfolded = Next(s, A::ClickBanner);
        EXPECT_NE(unfolded.unfolded, s.unfolded) << Describe(s, A::ClickBanner);
        EXPECT_TRUE(unfolded.hasLines);
        const ProgramState closed = Next(unfolded, A::CloseAlert);
        EXPECT_EQ(closed.alert, Alert::Hidden) << Describe(unfolded, A::CloseAlert);
        EXPECT_EQ(closed.box, waiting); // the box still waits for its answer
    }
}

// A task goes only by its deletion, by alerting, by a confirmed exit or by the session's end.
TEST(AlertPromise, NoTaskIsLostButByDeletionExitOrSessionEnd) {
    for (const ProgramState &state : States())
        for (const UserAction action : AllUserActions) {
            const ProgramState next = Next(state, action);
            if (next.tasks < state.tasks) {
                EXPECT_TRUE(OneOf(
                    action, {A::DeleteTask, A::MinutePassAlerts, A::AnswerYes, A::SessionEnd}))
                    << Describe(state, action);
            }
            if (action == A::MinutePassAlerts && next.tasks < state.tasks) {
                EXPECT_TRUE(next.hasLines && next.alert == Alert::Shown);
            }
            if (state.running && !next.running) {
                EXPECT_TRUE(OneOf(action, {A::AnswerYes, A::SessionEnd}))
                    << Describe(state, action);
            }
        }
}

// A box goes only when it is answered; the main window's own boxes come back with it from a
// minimise and are on the screen otherwise. The exit question stays above an alert.
TEST(AlertPromise, BoxesStayUntilAnswered) {
    for (const ProgramState &state : States())
        for (const UserAction action : AllUserActions) {
            const ProgramState next = Next(state, action);
            if (state.box != Box::None && next.box != state.box) {
                EXPECT_TRUE(OneOf(
                    action, {A::AnswerBox, A::AnswerYes, A::AnswerNo, A::MenuExit, A::SessionEnd}))
                    << Describe(state, action);
            }
            if (next.box != Box::None) {
                EXPECT_EQ(window_logic::BoxOnScreen(next), next.main != Main::Minimised);
            }
            if (next.box == Box::Question && next.alert == Alert::Shown) {
                EXPECT_TRUE(next.questionOwner == ProgramWindow::Alert ||
                            !window_logic::TickKeepsAlertInFront(true))
                    << Describe(state, action);
            }
        }
}

// With one of the program's windows active at the pass, the alert takes the keyboard (unless
// the exit question holds it); with another program active, the keys stay there.
TEST(AlertPromise, TheAlertTakesTheKeyboardOnlyFromTheProgramItself) {
    for (const ProgramState &state : States()) {
        if (state.tasks == 0 || !state.running)
            continue;
        const ProgramState next = Next(state, A::MinutePassAlerts);
        if (state.active == Active::OtherProgram) {
            EXPECT_EQ(next.active, Active::OtherProgram) << Describe(state, A::MinutePassAlerts);
        } else if (state.box == Box::Question) {
            EXPECT_EQ(next.active, state.active); // the question keeps the keys
        } else {
            EXPECT_EQ(next.active, Active::Alert) << Describe(state, A::MinutePassAlerts);
        }
    }
}

// The cases users met, step by step.
TEST(AlertPromise, UsersCases) {
    const auto run = [](std::initializer_list<UserAction> actions) {
        ProgramState s;
        for (const UserAction action : actions)
            s = Next(s, action);
        return s;
    };
    // The tray menu during an alert, dismissed, or "退出" answered No.
    for (const auto &ending :
         {std::vector{A::MenuDismiss}, std::vector{A::MenuExit, A::AnswerNo}}) {
        ProgramState s = run({A::AddTask, A::AnswerBox, A::MinutePassAlerts, A::TrayRightClick});
        EXPECT_EQ(s.alert, Alert::Shown);
        for (const UserAction action : ending)
            s = Next(s, action);
        EXPECT_EQ(s.alert, Alert::Shown);
        EXPECT_NE(s.active, Active::Main);
    }
    // The question asked during an alert belongs to it and hands the keys back to it.
    ProgramState asked =
        run({A::AddTask, A::AnswerBox, A::MinutePassAlerts, A::TrayRightClick, A::MenuExit});
    EXPECT_EQ(asked.questionOwner, ProgramWindow::Alert);
    EXPECT_EQ(Next(asked, A::AnswerNo).active, Active::Alert);
    // An alert while the notice is open: unfolded and closed at once, the notice still open.
    ProgramState notice = run(
        {A::AddTask, A::AddTask, A::AnswerBox, A::AddTask, A::MinutePassAlerts, A::ClickBanner});
    EXPECT_TRUE(notice.unfolded);
    EXPECT_EQ(notice.box, Box::Notice);
    EXPECT_EQ(Next(notice, A::CloseAlert).alert, Alert::Hidden);
    // Answered, the notice hands the keys to the alert, not to the main window out of sight.
    EXPECT_EQ(Next(notice, A::AnswerBox).alert, Alert::Shown);
    EXPECT_EQ(Next(notice, A::AnswerBox).active, Active::Alert);
    // "显示主窗口" puts the alert away; its lines wait for the next alert.
    ProgramState shown = run(
        {A::AddTask, A::AnswerBox, A::MinutePassAlerts, A::TrayRightClick, A::MenuShowMainWindow});
    EXPECT_EQ(shown.alert, Alert::Hidden);
    EXPECT_TRUE(shown.hasLines);
    EXPECT_EQ(shown.main, Main::Shown);
}

} // namespace
