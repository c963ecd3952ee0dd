// SPDX-License-Identifier: MIT
// The player's own logic against a fake output and a fake sound server (fake_output.h): what is
// heard at a start, a stop, a resume and a loop, and what the player does when the server
// refuses, goes away, or never answers. Nothing plays in real time.

#include "fake_output.h"
#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound::EMCIDeviceError;
using sound::Mpg123Player;
using sound_test::FakeServer;
using sound_test::kFixtures;
using sound_test::PeakStep;
using sound_test::WaitFor;
using Answer = FakeServer::Answer;

constexpr std::size_t Rate = 44100;              // the tone's
constexpr std::size_t ToneFrames = Rate * 3 / 2; // 1500 ms
constexpr std::size_t FadeFrames = Rate * 5 / 1000;

int Peak(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
        peak = std::max(peak, std::abs(int{samples[i]}));
    }
    return peak;
}

class FakeServerPlayer : public testing::Test {
protected:
    void SetUp() override { player.Open(kFixtures / "tone-1500ms.mp3"); }

    static Mpg123Player::Settings Quick(const std::shared_ptr<FakeServer> &server) {
        return {.openOutput = server->Opener(),
                .retryAfterRefusal = 20ms,
                .retryAfterNoAnswer = 60ms,
                .stallLimit = 24h}; // a fake output takes frames only when the test pulls them
    }

    // The whole tone as the first play hands it over, from its first sample.
    std::vector<std::int16_t> PlayWhole() {
        player.Play();
        EXPECT_TRUE(WaitFor([&] { return server->Playing(); }));
        return server->Pull(ToneFrames + 1);
    }

    // Plays until the test has pulled `frames` frames, then stops; returns once faded out.
    void PlayThenStopAt(std::size_t frames) {
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
        server->Pull(frames);
        player.Stop();
        ASSERT_TRUE(WaitFor([&] { return server->FadedOut() || !server->Playing(); }));
    }

    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    Mpg123Player player{Quick(server)};
};

TEST_F(FakeServerPlayer, TheFirstPlayStartsAtTheSoundsFirstSample) {
    const std::vector<std::int16_t> tone = PlayWhole();
    ASSERT_EQ(tone.size(), ToneFrames);
    EXPECT_EQ(player.Position(), player.Length());
    // The 440 Hz sine reaches its peak within the first millisecond; a fade-in would hold it
    // to a fifth of that.
    EXPECT_GT(Peak(tone, 0, Rate / 1000), Peak(tone, 0, tone.size()) * 8 / 10);
}

// A stop ramps the sound down, and the next play ramps it up from where it stopped: the heard
// waveform never steps further than the tone itself does.
TEST_F(FakeServerPlayer, StopFadesOutAndPlayResumesThereWithAFadeIn) {
    PlayThenStopAt(Rate / 2);
    EXPECT_NEAR(player.Position(), 500, 6); // where the fade ended, or where it began
    std::vector<std::int16_t> heard = server->Heard();
    EXPECT_LT(std::abs(int{heard.back()}), 1000) << "cut, not faded";

    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    const std::vector<std::int16_t> resumed = server->Pull(Rate / 10);
    ASSERT_EQ(resumed.size(), Rate / 10);
    heard.insert(heard.end(), resumed.begin(), resumed.end());
    server->Pull(ToneFrames);
    player.Play(); // at the end: from the start, the reference
    const std::vector<std::int16_t> tone = server->Pull(ToneFrames + 1);
    ASSERT_EQ(tone.size(), ToneFrames);

    EXPECT_LT(std::abs(int{resumed.front()}), 1000) << "resumed without a fade-in";
    // Resumed from where the fade ended or where it began; past the fade-in, the tone itself.
    const auto resumesAt = [&](std::size_t from) {
        return std::equal(resumed.begin() + FadeFrames, resumed.end(),
                          tone.begin() + static_cast<std::ptrdiff_t>(from + FadeFrames));
    };
    EXPECT_TRUE(resumesAt(Rate / 2) || resumesAt(Rate / 2 + FadeFrames));
    EXPECT_LE(PeakStep(heard, 0, heard.size()), PeakStep(tone, 0, tone.size()) * 11 / 10);
}

// Looped as the alert loops it: at the end, Play() goes back to the start on the same output,
// and the repetition follows the end sample for sample.
TEST_F(FakeServerPlayer, PlayAtTheEndRepeatsOnTheSameOutputWithoutAGap) {
    const std::vector<std::int16_t> first = PlayWhole();
    EXPECT_TRUE(server->Pull(100).empty()) << "took frames past the end";
    EXPECT_EQ(player.Position(), player.Length());
    player.Play();
    EXPECT_EQ(player.Position(), 0);
    const std::vector<std::int16_t> second = server->Pull(ToneFrames + 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(server->Openings(), 2); // Open()'s check, and the one play
}

TEST_F(FakeServerPlayer, PlayWhilePlayingGoesOn) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    server->Pull(Rate / 2);
    player.Play();
    EXPECT_EQ(player.Position(), 500);
    EXPECT_EQ(server->Pull(1).size(), 1u);
    EXPECT_EQ(server->Openings(), 2);
}

// The server went away between two alerts: the play that finds no output ends at once, so that
// the alert's next check calls Play(), which throws (the bell) and plays silently in time;
// the server that comes back is used from where the silent play has got to, faded in.
TEST_F(FakeServerPlayer, WithoutAServerPlayThrowsPlaysSilentlyAndTheServerThatComesBackIsUsed) {
    server->SetAnswer(Answer::Refuses);
    player.Play(); // the player cannot know yet
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    EXPECT_THROW(player.Play(), EMCIDeviceError);
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= 50; })) << "the silent play stands";
    EXPECT_LT(player.Position(), player.Length());
    const int refused = server->Openings();
    ASSERT_TRUE(WaitFor([&] { return server->Openings() > refused; })) << "not tried again";

    server->SetAnswer(Answer::Plays);
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    const std::int32_t resumedAt = player.Position();
    EXPECT_GT(resumedAt, 50);
    const std::vector<std::int16_t> resumed = server->Pull(Rate / 10);
    EXPECT_LT(std::abs(int{resumed.front()}), 1000) << "resumed without a fade-in";
    EXPECT_NO_THROW(player.Play());
}

TEST_F(FakeServerPlayer, AServerThatGoesAwayWhilePlayingEndsThePlayAtOnce) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    server->Pull(Rate / 2);
    server->SetAnswer(Answer::Refuses);
    server->Fail();
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    EXPECT_THROW(player.Play(), EMCIDeviceError);
    // A restarted server brings the sound back at the next retry.
    server->SetAnswer(Answer::Plays);
    EXPECT_TRUE(WaitFor([&] { return server->Playing(); }));
}

// No server at start-up: Open() says so and keeps the sound, and a server that starts later plays
// it at the next play, with no new Open().
TEST(FakeServerLate, ASoundOpenedWithoutAServerIsPlayedByOneThatStartsLater) {
    const auto server = std::make_shared<FakeServer>();
    server->SetAnswer(Answer::Refuses);
    Mpg123Player player({.openOutput = server->Opener(),
                         .retryAfterRefusal = 20ms,
                         .retryAfterNoAnswer = 20ms,
                         .stallLimit = 24h});
    EXPECT_THROW(player.Open(kFixtures / "tone-1500ms.mp3"), sound::ENoOutput);
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_THROW(player.Play(), EMCIDeviceError);
    EXPECT_FALSE(player.Heard());
    player.Stop();

    server->SetAnswer(Answer::Plays);
    EXPECT_THROW(player.Play(), EMCIDeviceError) << "the player cannot know yet";
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    EXPECT_TRUE(player.Heard());
    EXPECT_EQ(server->Pull(Rate / 10).size(), Rate / 10);
}

// Heard() follows the output: an output that has settled into taking frames and then takes none
// is not heard, and is heard again once it takes some; the end of the sound is still heard.
TEST(FakeServerQuiet, AnOutputThatTakesNoFramesIsNotHeard) {
    const auto server = std::make_shared<FakeServer>();
    Mpg123Player player({.openOutput = server->Opener(),
                         .retryAfterRefusal = 20ms,
                         .retryAfterNoAnswer = 20ms,
                         .stallLimit = 24h,
                         .quietLimit = 30ms});
    player.Open(kFixtures / "tone-1500ms.mp3");
    EXPECT_FALSE(player.Heard()) << "stopped";
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    server->Pull(Rate / 10);
    EXPECT_TRUE(player.Heard()) << "the first request may come late";
    server->Pull(Rate / 10);
    ASSERT_TRUE(WaitFor([&] { return !player.Heard(); }));
    server->Pull(Rate / 10);
    EXPECT_TRUE(player.Heard());
    server->Pull(ToneFrames);
    EXPECT_EQ(player.Position(), player.Length());
    std::this_thread::sleep_for(60ms); // twice the limit without a frame taken
    EXPECT_TRUE(player.Heard()) << "what the output holds of the end still plays";
    player.Stop();
    EXPECT_FALSE(player.Heard());
}

// A server that stops taking frames says nothing: the play is given up like a failed one.
TEST(FakeServerStall, AnOutputThatStopsTakingFramesEndsThePlay) {
    const auto server = std::make_shared<FakeServer>();
    Mpg123Player player({.openOutput = server->Opener(),
                         .retryAfterRefusal = 20ms,
                         .retryAfterNoAnswer = 20ms,
                         .stallLimit = 100ms});
    player.Open(kFixtures / "tone-1500ms.mp3");
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    server->Pull(Rate / 10);
    // Nothing pulled from here on: the output hangs.
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    EXPECT_THROW(player.Play(), EMCIDeviceError);
}

// While the alert is not shown, the player never calls on a server that failed.
TEST_F(FakeServerPlayer, AStoppedPlayerDoesNotRetry) {
    server->SetAnswer(Answer::Refuses);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    player.Stop();
    const int openings = server->Openings();
    std::this_thread::sleep_for(200ms); // ten retry intervals
    EXPECT_EQ(server->Openings(), openings);
}

// A server that takes the connection and never answers: no call waits for it, neither Open()
// (which only learns that a server is there), nor Play(), Stop(), Position() nor the player's
// end; the play gives up once the output does, and the bell rings from then on.
TEST(FakeServerHung, NoCallWaitsForAServerThatNeverAnswers) {
    const auto server = std::make_shared<FakeServer>();
    server->SetAnswer(Answer::NoAnswer);
    {
        Mpg123Player player({.openOutput = server->Opener(),
                             .retryAfterRefusal = 20ms,
                             .retryAfterNoAnswer = 20ms,
                             .stallLimit = 24h});
        player.Open(kFixtures / "tone-1500ms.mp3");
        EXPECT_EQ(server->Waiting(), 1) << "Open() waited for the answer";
        player.Play();
        EXPECT_EQ(player.Position(), 0);
        player.Stop();
        player.Play();
        EXPECT_EQ(server->Waiting(), 1);
    }
    EXPECT_EQ(server->Waiting(), 1) << "the end of the player waited for the server";
    server->Release();
    EXPECT_TRUE(WaitFor([&] { return server->Waiting() == 0; }));
}

TEST(FakeServerHung, ThePlayEndsOnceTheOutputGivesUp) {
    const auto server = std::make_shared<FakeServer>();
    Mpg123Player player({.openOutput = server->Opener(),
                         .retryAfterRefusal = 20ms,
                         .retryAfterNoAnswer = 50ms,
                         .stallLimit = 24h});
    player.Open(kFixtures / "tone-1500ms.mp3");
    server->SetAnswer(Answer::NoAnswer);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Waiting() == 1; }));
    EXPECT_EQ(player.Position(), 0);
    server->Release(); // the output's own time-out
    ASSERT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    EXPECT_THROW(player.Play(), EMCIDeviceError);
}

} // namespace

namespace {

// What the output takes of one play with these settings: up to `stopAt`, then after a stop
// and resume to the end, then again from the start.
struct Played {
    std::vector<std::int16_t> beginning, resumed, again;
};

Played PlayedWith(const std::filesystem::path &file, std::chrono::milliseconds keptDecoded,
                  std::size_t stopAt) {
    const auto server = std::make_shared<FakeServer>();
    Mpg123Player player({.openOutput = server->Opener(), .keptDecoded = keptDecoded});
    player.Open(file);
    Played played;
    player.Play();
    EXPECT_TRUE(WaitFor([&] { return server->Playing(); }));
    played.beginning = server->Pull(stopAt);
    player.Stop();
    EXPECT_TRUE(WaitFor([&] { return !server->Playing(); }));
    player.Play(); // resumes, with a fade-in, where the fade-out ended
    EXPECT_TRUE(WaitFor([&] { return server->Playing(); }));
    played.resumed = server->Pull(10 * Rate);
    // The output has taken the last sample; until the player has seen the end, Play() goes on
    // where it is instead of starting again.
    EXPECT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    player.Play();
    played.again = server->Pull(10 * Rate);
    return played;
}

// The last `count` samples of `samples`.
std::vector<std::int16_t> Last(const std::vector<std::int16_t> &samples, std::size_t count) {
    return {samples.end() - static_cast<std::ptrdiff_t>(std::min(count, samples.size())),
            samples.end()};
}

// A long sound is decoded as it plays, beyond the beginning kept in memory: what the output
// gets is the same, sample for sample, as with the whole sound decoded, across a stop and
// resume in the decoded-as-it-plays part (a seek) and a repetition (back into the kept
// beginning). Where the fade-out ends depends on when the stop comes, so the resumed parts are
// compared past the longest fade-in, from where both run to the same end.
TEST(LongSound, PlaysTheSameDecodedAsItPlays) {
    for (const char *file : {"tone-1500ms.mp3", "vbr-2000ms.mp3"}) {
        SCOPED_TRACE(file);
        const Played whole = PlayedWith(kFixtures / file, 10s, Rate);
        const Played streamed = PlayedWith(kFixtures / file, 200ms, Rate);
        EXPECT_EQ(streamed.beginning, whole.beginning);
        const std::size_t pastFadeIn =
            std::min(streamed.resumed.size(), whole.resumed.size()) - Rate / 10;
        EXPECT_GT(pastFadeIn, Rate / 4);
        EXPECT_EQ(Last(streamed.resumed, pastFadeIn), Last(whole.resumed, pastFadeIn));
        EXPECT_GT(whole.again.size(), Rate);
        EXPECT_EQ(streamed.again, whole.again);
    }
}

} // namespace
