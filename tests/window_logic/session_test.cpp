// SPDX-License-Identifier: MIT
#include "window_logic/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using window_logic::Session;
using window_logic::SessionEvent;
using Events = std::vector<SessionEvent>;

constexpr auto Save = SessionEvent::SaveRequested;
constexpr auto Query = SessionEvent::EndQueried;
constexpr auto Cancel = SessionEvent::EndCancelled;
constexpr auto End = SessionEvent::Ended;

struct Walk {
    std::string what;
    Events events;
    int endsAt; // the event at which the program ends, -1 for none
};

// Each walk is what a session manager or Windows sends over a log-off, a checkpoint or a
// shutdown; the program ends exactly at the end, and before it closes still only hide.
TEST(Session, OnlyTheEndOfTheSessionEndsTheProgram) {
    const std::vector<Walk> walks = {
        {"a checkpoint", {Save}, -1},
        {"two checkpoints", {Save, Save}, -1},
        {"a log-off that another program cancels", {Save, Cancel}, -1},
        {"a cancelled log-off, then a checkpoint", {Save, Cancel, Save}, -1},
        {"Windows: a log-off that another program refuses", {Query, Cancel}, -1},
        {"Windows: two refused log-offs", {Query, Cancel, Query, Cancel}, -1},
        {"an end without a save", {End}, 0},
        {"a log-off: save, then end", {Save, End}, 1},
        {"a cancelled log-off, then one that goes through", {Save, Cancel, Save, End}, 3},
        {"Windows: a log-off", {Query, End}, 1},
        {"Windows: a refused log-off, then one that goes through", {Query, Cancel, Query, End}, 3},
    };
    for (const Walk &walk : walks) {
        SCOPED_TRACE(walk.what);
        Session session;
        for (int i = 0; i < static_cast<int>(walk.events.size()); ++i) {
            const bool expectEnded = walk.endsAt >= 0 && i >= walk.endsAt;
            EXPECT_EQ(session.On(walk.events[static_cast<std::size_t>(i)]), expectEnded)
                << "event " << i;
            EXPECT_EQ(session.Ended(), expectEnded) << "event " << i;
        }
    }
}

// Once over, a session stays over: a late message cannot bring the closes' question back.
TEST(Session, AnEndedSessionStaysEnded) {
    for (const SessionEvent late : {Save, Query, Cancel, End}) {
        Session session;
        session.On(End);
        EXPECT_TRUE(session.On(late));
        EXPECT_TRUE(session.Ended());
    }
}

} // namespace
