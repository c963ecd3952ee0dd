// SPDX-License-Identifier: MIT
#pragma once

namespace window_logic {

// What the desktop session tells the program, in either edition's words: XSMP through Qt on
// Linux, the end-session messages on Windows.
enum class SessionEvent {
    SaveRequested, // XSMP SaveYourself of any type, a checkpoint or the first step of a log-off
    EndQueried,    // WM_QUERYENDSESSION: may the session end?
    EndCancelled,  // XSMP ShutdownCancelled, WM_ENDSESSION with FALSE: another program said no
    Ended,         // XSMP Die, WM_ENDSESSION with TRUE: the session is over
};

// Only the end of the session ends the program, at once and without the exit question. A save
// or a log-off that is called off leaves the program as it was: a close still hides the main
// window. The program never objects to a log-off and never asks the user anything for one.
class Session {
public:
    // True when the program is to end now.
    bool On(SessionEvent event);

    // From the session's end on, closes go through without the question.
    bool Ended() const { return ended_; }

private:
    bool ended_ = false;
};

} // namespace window_logic
