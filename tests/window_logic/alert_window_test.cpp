// SPDX-License-Identifier: MIT
#include "logic_fakes.h"
#include "window_logic/alert_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

class AlertWindowLogic : public ::testing::Test {
protected:
    // The length has to be set before FormCreate, which opens the sound and leaves the replay
    // threshold worked out from it. A test that wants the opening to fail sets openFailure before
    // calling this.
    void create(std::int32_t soundLength = 1500) {
        player.length = soundLength;
        alert.FormCreate("/opt/quorlin/sound.mp3");
    }
    // Drops what Timer1Timer returns; tests that care whether the tick is still needed call it
    // directly.
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            alert.Timer1Timer();
    }

    std::uint64_t now = 0; // the steady clock, in milliseconds
    FakeDialogs dialogs;
    FakePlayer player;
    FakeAlertWindowView window;
    window_logic::AlertWindow alert{window, player, dialogs, [this] { return now; }};
};

TEST_F(AlertWindowLogic, CreationOpensTheSoundAndSetsTheReplayPoint) {
    EXPECT_EQ(alert.LoopThreshold(), 0);
    create();
    EXPECT_EQ(player.openedFile, std::filesystem::path("/opt/quorlin/sound.mp3"));
    EXPECT_TRUE(alert.SoundOpen());
    // The replay point lies 50 before the end: 1500 - 50 = 1450.
    EXPECT_EQ(alert.LoopThreshold(), 1450);
    EXPECT_TRUE(dialogs.errorReports.empty());
}

TEST_F(AlertWindowLogic, HiddenTicksStopTheSoundEveryTimeAndTouchNothingElse) {
    create();
    ticks(3);
    // The sound was never played here, yet each hidden tick still sends its stop.
    EXPECT_EQ(player.stops, 3);
    EXPECT_EQ(player.plays, 0);
    EXPECT_EQ(window.keptInFront, 0);
}

TEST_F(AlertWindowLogic, ShowingPlaysTheSound) {
    create();
    window.shown = true;
    alert.FormShow();
    EXPECT_EQ(player.plays, 1);
    EXPECT_EQ(window.bells, 0);
}

TEST_F(AlertWindowLogic, ShownTicksKeepTheWindowInFrontAndReplayOnlyPastTheThreshold) {
    create();
    window.shown = true;
    player.position = 0;
    alert.Timer1Timer();
    // Exactly at the threshold, 1450, is not past it; the first replay comes at 1451. The fake's
    // position does not move by itself, so the test sets it before each tick.
    player.position = alert.LoopThreshold();
    alert.Timer1Timer();
    EXPECT_EQ(player.plays, 0);
    player.position = alert.LoopThreshold() + 1;
    alert.Timer1Timer();
    EXPECT_EQ(player.plays, 1);
    player.position = player.length; // ended: the replay starts it again
    alert.Timer1Timer();
    EXPECT_EQ(player.plays, 2);
    EXPECT_EQ(window.keptInFront, 4);
    EXPECT_EQ(player.stops, 0);

    // A hidden tick stops the sound and leaves the window where it is, so the count of 4 from the
    // shown ticks stays.
    window.shown = false;
    alert.Timer1Timer();
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(window.keptInFront, 4);
}

// The window stops its tick when told it is no longer needed: a shown window needs it, a hidden
// one only until its sound is stopped, so an idle program is not woken five times a second.
// The exit question stays above the alert until it is answered; the sound goes on meanwhile.
TEST_F(AlertWindowLogic, TicksLeaveTheExitQuestionAboveTheAlert) {
    create();
    window.shown = true;
    player.position = alert.LoopThreshold() + 1;
    int plays = 0;
    dialogs.whileQuestionOpen = [&] {
        ticks(2);
        plays = player.plays;
    };
    dialogs.AskYesNo("退出确认", "?");
    EXPECT_EQ(window.keptInFront, 0);
    EXPECT_EQ(plays, 2);
    alert.Timer1Timer();
    EXPECT_EQ(window.keptInFront, 1); // answered: in front again
}

// The window stops its tick when told it is no longer needed: a shown window needs it, a hidden
// one only until its sound is stopped, so an idle program is not woken five times a second.
TEST_F(AlertWindowLogic, TheTickIsNeededWhileShownAndWhileHiddenUntilTheSoundIsStopped) {
    create();
    // The window starts hidden and this first stop succeeds, so no further tick is needed.
    EXPECT_FALSE(alert.Timer1Timer());
    window.shown = true;
    alert.FormShow();
    EXPECT_TRUE(alert.Timer1Timer());

    window.shown = false;
    // A refused stop throws before it is counted, and the tick reports that it is still needed so
    // that the stop is tried again.
    player.refuseCommands = true;
    EXPECT_TRUE(alert.Timer1Timer());
    EXPECT_TRUE(alert.Timer1Timer());
    player.refuseCommands = false;
    EXPECT_FALSE(alert.Timer1Timer());
    // One stop from the first tick and one from the last; the two refused ones are not counted.
    EXPECT_EQ(player.stops, 2);
}

TEST_F(AlertWindowLogic, WithoutASoundAHiddenWindowNeedsNoTick) {
    player.openFailure = "找不到提示音文件";
    create();
    // With no open sound there is nothing left to stop, so the first hidden tick is already the
    // last. Once shown, the window still needs ticks to stay in front.
    EXPECT_FALSE(alert.Timer1Timer());
    window.shown = true;
    EXPECT_TRUE(alert.Timer1Timer());
}

// A sound shorter than the replay lead: the threshold is negative, and every shown tick plays.
TEST_F(AlertWindowLogic, ASoundShorterThanTheLeadReplaysOnEveryShownTick) {
    create(30);
    // 30 - 50 = -20, and position 0 is already past that.
    EXPECT_EQ(alert.LoopThreshold(), -20);
    window.shown = true;
    player.position = 0;
    ticks(3);
    EXPECT_EQ(player.plays, 3);
}

// Refused commands are never reported: a stop is only tried again, and the bell stands in for a
// play (see the cadence below).
TEST_F(AlertWindowLogic, RefusedCommandsAreNotReported) {
    create();
    player.refuseCommands = true;
    window.shown = true;
    alert.FormShow();
    ticks(3);
    window.shown = false;
    EXPECT_TRUE(alert.Timer1Timer()) << "a refused stop keeps the tick";
    EXPECT_TRUE(dialogs.errorReports.empty());
    player.refuseCommands = false;
    EXPECT_FALSE(alert.Timer1Timer());
}

// The bell's times in one alert, from its showing: a tick every 200 ms up to `until`, the sound
// heard while audible(time since the showing) says so.
class AlertBell : public AlertWindowLogic {
protected:
    std::vector<std::uint64_t> bellsUntil(std::uint64_t until,
                                          const std::function<bool(std::uint64_t)> &audible) {
        const std::uint64_t start = now;
        std::vector<std::uint64_t> at;
        int rung = window.bells;
        const auto note = [&] {
            for (; rung < window.bells; ++rung)
                at.push_back(now - start);
        };
        window.shown = true;
        player.audible = audible(0);
        alert.FormShow();
        note();
        while (now - start + 200 <= until) {
            now += 200;
            player.audible = audible(now - start);
            alert.Timer1Timer();
            note();
        }
        return at;
    }
};

TEST_F(AlertBell, RingsWithinHalfASecondOfSilenceThenOnceARepetitionNeverWhileHeard) {
    using Times = std::vector<std::uint64_t>;
    const struct {
        const char *what;
        std::function<bool(std::uint64_t)> audible;
        Times bells;
    } cases[] = {
        {"heard throughout", [](std::uint64_t) { return true; }, {}},
        {"heard before the first tick", [](std::uint64_t t) { return t >= 200; }, {}},
        {"never heard", [](std::uint64_t) { return false; }, {200, 1800, 3400}},
        {"falls silent at 1 s: at once", [](std::uint64_t t) { return t < 1000; }, {1000, 2600}},
        {"back at 2 s, silent again at 3 s",
         [](std::uint64_t t) { return t < 200 || (t >= 2000 && t < 3000); },
         {200, 1800, 3000}},
    };
    create();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window.bells = 0;
        now = 100000;
        window.shown = false;
        ticks(1); // the last alert is over
        EXPECT_EQ(bellsUntil(3600, c.audible), c.bells);
    }
}

TEST_F(AlertBell, ABadFileRingsAtOnceAndEveryTwoAndAHalfSeconds) {
    player.openFailure = "提示音文件不是 MP3 音频";
    create();
    EXPECT_EQ(bellsUntil(5400, [](std::uint64_t) { return false; }),
              (std::vector<std::uint64_t>{0, 2600, 5200}));
    EXPECT_EQ(player.plays + player.stops, 0);
}

// No output at start-up: reported once, and the sound stays open, so that an output which
// appears later plays it. Every tick of an alert that is not heard lets the player try again.
TEST_F(AlertBell, ASoundWithoutAnOutputIsReportedAndTriedAgainAtEveryTickUntilHeard) {
    player.noOutput = "没有可用的音频输出设备";
    create();
    EXPECT_EQ(dialogs.errorReports, std::vector<std::string>{"没有可用的音频输出设备"});
    EXPECT_TRUE(alert.SoundOpen());
    EXPECT_EQ(alert.LoopThreshold(), 1450);
    player.position = 100;
    EXPECT_EQ(bellsUntil(1000, [](std::uint64_t t) { return t >= 600; }),
              std::vector<std::uint64_t>{200});
    EXPECT_EQ(player.plays, 3) << "at the showing, and at the ticks until the sound was heard";
    ticks(2);
    EXPECT_EQ(player.plays, 3) << "a heard sound replays only past the threshold";
}

// A player that learns the length only from an output: the bell keeps 2.5 s until then, and
// the replay point follows the length once it is known.
TEST_F(AlertBell, AnUnknownLengthIsLearnedOnceAnOutputTellsIt) {
    player.noOutput = "没有可用的音频输出设备";
    create(0);
    EXPECT_EQ(alert.LoopThreshold(), 0);
    EXPECT_EQ(bellsUntil(2600, [](std::uint64_t) { return false; }),
              (std::vector<std::uint64_t>{200}));
    player.length = 1000;
    ticks(1);
    EXPECT_EQ(alert.LoopThreshold(), 950);
}

} // namespace
