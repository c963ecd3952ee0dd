// SPDX-License-Identifier: MIT
#include "logic_fakes.h"
#include "window_logic/alert_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AlertWindowLogic : public ::testing::Test {
protected:
    void create(std::int32_t soundLength = 1500) {
        player.length = soundLength;
        alert.FormCreate("/opt/quorlin/sound.mp3");
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            alert.Timer1Timer();
    }

    FakeDialogs dialogs;
    FakePlayer player;
    FakeAlertWindowView window;
    window_logic::AlertWindow alert{window, player, dialogs};
};

TEST_F(AlertWindowLogic, CreationOpensTheSoundAndSetsTheReplayPoint) {
    EXPECT_EQ(alert.LoopThreshold(), 0);
    create();
    EXPECT_EQ(player.openedFile, std::filesystem::path("/opt/quorlin/sound.mp3"));
    EXPECT_TRUE(alert.SoundOpen());
    EXPECT_EQ(alert.LoopThreshold(), 1450);
    EXPECT_TRUE(dialogs.errorReports.empty());
}

TEST_F(AlertWindowLogic, HiddenTicksStopTheSoundEveryTimeAndTouchNothingElse) {
    create();
    ticks(3);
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

TEST_F(AlertWindowLogic, TheTickIsNeededWhileShownAndWhileHiddenUntilTheSoundIsStopped) {
    create();
    EXPECT_FALSE(alert.Timer1Timer());
    window.shown = true;
    alert.FormShow();
    EXPECT_TRUE(alert.Timer1Timer());

    window.shown = false;
    player.refuseCommands = true;
    EXPECT_TRUE(alert.Timer1Timer());
    EXPECT_TRUE(alert.Timer1Timer());
    player.refuseCommands = false;
    EXPECT_FALSE(alert.Timer1Timer());
    EXPECT_EQ(player.stops, 2);
}

TEST_F(AlertWindowLogic, WithoutASoundAHiddenWindowNeedsNoTick) {
    player.openFailure = "找不到提示音文件";
    create();
    EXPECT_FALSE(alert.Timer1Timer());
    window.shown = true;
    EXPECT_TRUE(alert.Timer1Timer());
}

// A sound shorter than the replay lead: the threshold is negative, and every shown tick plays.
TEST_F(AlertWindowLogic, ASoundShorterThanTheLeadReplaysOnEveryShownTick) {
    create(30);
    EXPECT_EQ(alert.LoopThreshold(), -20);
    window.shown = true;
    player.position = 0;
    ticks(3);
    EXPECT_EQ(player.plays, 3);
}

TEST_F(AlertWindowLogic, APlayTheDeviceRefusesRingsTheBellAtShowAndAtTheReplay) {
    create();
    player.refuseCommands = true;
    window.shown = true;
    alert.FormShow();
    EXPECT_EQ(window.bells, 1);
    player.position = alert.LoopThreshold();
    alert.Timer1Timer();
    EXPECT_EQ(window.bells, 1);
    player.position = alert.LoopThreshold() + 1;
    alert.Timer1Timer();
    EXPECT_EQ(window.bells, 2);
    EXPECT_EQ(window.keptInFront, 2);

    window.shown = false; // a refused stop is only tried again
    ticks(2);
    EXPECT_EQ(window.bells, 2);
    EXPECT_TRUE(dialogs.errorReports.empty());
}

TEST_F(AlertWindowLogic, ASoundThatFailsToOpenIsReportedOnceAndTheBellStandsIn) {
    player.openFailure = "找不到提示音文件";
    create();
    EXPECT_EQ(dialogs.errorReports, std::vector<std::string>{"找不到提示音文件"});
    EXPECT_FALSE(alert.SoundOpen());
    EXPECT_EQ(alert.LoopThreshold(), 0);

    ticks(2); // hidden
    window.shown = true;
    alert.FormShow();
    player.position = 1; // undefined without a sound; past the threshold all the same
    ticks(2);
    window.shown = false;
    ticks(1);
    EXPECT_EQ(window.bells, 1);
    EXPECT_EQ(window.keptInFront, 2);
    EXPECT_EQ(dialogs.errorReports.size(), 1u);
    EXPECT_EQ(player.plays + player.stops, 0);
}

} // namespace
