// SPDX-License-Identifier: MIT
// The player's own logic against a fake output and a fake sound server (fake_output.h): what is
// heard at a start, a stop, a resume and a loop, and what the player does when the server
// refuses, goes away, or never answers. Nothing plays in real time.

#include "fake_output.h"
#include "sound/mpg123_player.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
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
    EXPECT_TRUE(WaitFor([&] { return !server->HoldsOutput(); })) << "kept the output";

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

// Paused until Play(), then as far as the output has taken, to the millisecond.
TEST_F(FakeServerPlayer, ThePositionIsWhatTheOutputHasTaken) {
    EXPECT_TRUE(server->Pull(Rate / 10).empty()) << "played before Play()";
    EXPECT_EQ(player.Position(), 0);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    EXPECT_EQ(player.Position(), 0);
    server->Pull(Rate / 10);
    EXPECT_EQ(player.Position(), 100);
    server->Pull(Rate / 5);
    EXPECT_EQ(player.Position(), 300);
}

TEST_F(FakeServerPlayer, OpenReplacesTheSoundPausedAtItsStart) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    server->Pull(Rate / 10);
    player.Open(kFixtures / "tone-30ms.mp3");
    EXPECT_EQ(player.Length(), 30);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_TRUE(WaitFor([&] { return !server->Playing(); })) << "the old sound plays on";
    EXPECT_TRUE(server->Pull(Rate).empty());
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    EXPECT_EQ(server->Pull(Rate).size(), Rate * 30 / 1000); // the new sound, whole
}

TEST_F(FakeServerPlayer, AFailedOpenKeepsTheSoundPlaying) {
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    server->Pull(Rate / 10);
    EXPECT_THROW(player.Open(kFixtures / "missing.mp3"), EMCIDeviceError);
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_EQ(player.Position(), 100);
    EXPECT_EQ(server->Pull(ToneFrames).size(), ToneFrames - Rate / 10);
    EXPECT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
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

// A sound server slow to open the output: each opening waits until the test opens the gate (or
// 10 s pass, so that a fault ends the test rather than hanging it). The alert window's timer
// must not wait for it: Play() returns while the output opens.
class SlowServer : public testing::Test {
protected:
    void SetUp() override { player.Open(kFixtures / "tone-1500ms.mp3"); }
    void TearDown() override { EXPECT_FALSE(gateTimedOut); }

    // Play(), then waits until the output is being opened.
    void PlayUntilOpening() {
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return openings == 1; }));
        EXPECT_FALSE(server->Playing());
    }
    void OpenGate() { gate.set_value(); }

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> openings{0};
    std::atomic<bool> gateTimedOut{false};
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    Mpg123Player player{{.openOutput = server->Opener(),
                         .deviceOpening =
                             [this] {
                                 ++openings;
                                 if (opened.wait_for(10s) == std::future_status::timeout)
                                     gateTimedOut = true;
                             },
                         .stallLimit = 24h}};
};

TEST_F(SlowServer, PlayReturnsAtOnceAndTheSoundFollowsTheOutput) {
    PlayUntilOpening();
    EXPECT_EQ(player.Position(), 0);
    player.Play(); // a second Play() while opening waits for the same output
    OpenGate();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    EXPECT_EQ(server->Pull(Rate / 10).size(), Rate / 10);
    EXPECT_EQ(player.Position(), 100);
    EXPECT_EQ(openings, 1);
}

// The stopped play does not go on once its output is open: the output is closed, and the next
// Play() opens another.
TEST_F(SlowServer, StopWhileOpeningCancelsThePlay) {
    PlayUntilOpening();
    player.Stop();
    OpenGate();
    // Open()'s check and the cancelled play each opened one; the play's is closed again.
    ASSERT_TRUE(WaitFor([&] { return server->Openings() == 2 && !server->HoldsOutput(); }));
    EXPECT_EQ(player.Position(), 0);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(openings, 2);
}

TEST_F(SlowServer, PlayAfterAStopWhileOpeningStillPlays) {
    PlayUntilOpening();
    player.Stop();
    player.Play();
    OpenGate();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    EXPECT_EQ(server->Pull(Rate / 10).size(), Rate / 10);
    EXPECT_EQ(openings, 1);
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

namespace {

namespace fs = std::filesystem;
using sound_test::ReadFile;
using sound_test::TempDir;
using sound_test::WriteFile;

// Gapless decoding gives back exactly the samples a sound was made from, so the only slack is
// rounding to whole milliseconds; without it the encoder's delay and padding would add at least
// 23 ms. Every frame reaches the output, and the position never passes the length.
struct LengthCase {
    const char *name;
    std::function<fs::path(const fs::path &dir)> make; // the sound, made in dir if need be
    bool openedAhead;
    std::int32_t length; // ms
    std::size_t rate;
};

const LengthCase kLengths[] = {
    {"tone", [](const fs::path &) { return kFixtures / "tone-1500ms.mp3"; }, false, 1500, Rate},
    {"short tone", [](const fs::path &) { return kFixtures / "tone-30ms.mp3"; }, false, 30, Rate},
    {"variable bit rate", [](const fs::path &) { return kFixtures / "vbr-2000ms.mp3"; }, false,
     2000, 48000},
    {"tone decoded ahead", [](const fs::path &) { return kFixtures / "tone-1500ms.mp3"; }, true,
     1500, Rate},
    // A download cut short still holds whole frames, and the sound is simply shorter: 12000 of
    // the tone's 25076 bytes hold 27 whole audio frames after the tag frame, 27 x 1152 samples
    // less the 1105-sample encoder delay: 680 ms.
    {"cut short",
     [](const fs::path &dir) {
         return WriteFile(dir / "sound.mp3",
                          ReadFile(kFixtures / "tone-1500ms.mp3").substr(0, 12000));
     },
     false, 680, Rate},
};

TEST(FakeServerSound, EachSoundPlaysExactlyToItsLength) {
    for (const LengthCase &sound : kLengths) {
        SCOPED_TRACE(sound.name);
        const TempDir dir;
        const fs::path file = sound.make(dir.path());
        const auto server = std::make_shared<FakeServer>();
        Mpg123Player player({.openOutput = server->Opener(), .stallLimit = 24h});
        if (sound.openedAhead)
            player.OpenAhead(file);
        player.Open(file);
        EXPECT_NEAR(player.Length(), sound.length, 1);
        EXPECT_EQ(player.Position(), 0);
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
        std::size_t frames = 0;
        for (std::size_t taken = 1; taken != 0;) {
            taken = server->Pull(sound.rate / 100).size();
            frames += taken;
            ASSERT_LE(player.Position(), player.Length()) << "after " << frames << " frames";
        }
        EXPECT_NEAR(static_cast<double>(frames) * 1000 / static_cast<double>(sound.rate),
                    player.Length(), 1);
        EXPECT_TRUE(WaitFor([&] { return player.Position() == player.Length(); }));
    }
}

// Our reminder sound: 1 to 3 s, loud, and both of its ends meet silence smoothly, so repeating
// it does not click. A sound that starts or stops abruptly, even on a zero crossing, reaches a
// sizeable part of its peak within a quarter of a millisecond; ours stays under 1 % of full scale.
TEST(FakeServerSound, TheReminderSoundIsLoudAndLoopsWithoutAClick) {
    const auto server = std::make_shared<FakeServer>();
    Mpg123Player player({.openOutput = server->Opener(), .stallLimit = 24h});
    player.Open(SOUND_TEST_ASSET);
    EXPECT_GE(player.Length(), 1000);
    EXPECT_LE(player.Length(), 3000);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return server->Playing(); }));
    const std::vector<std::int16_t> samples = server->Pull(10 * Rate);
    const auto nonZero = [](std::int16_t s) { return s != 0; };
    const auto first = std::find_if(samples.begin(), samples.end(), nonZero);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), nonZero).base();
    ASSERT_GT(last - first, 1000) << "silence";
    EXPECT_GE(Peak(samples, 0, samples.size()), 32768 / 2) << "too quiet";

    constexpr std::ptrdiff_t edge = 11; // a quarter of a millisecond at 44.1 kHz
    const auto loudest = [](auto from) {
        int peak = 0;
        for (auto s = from; s != from + edge; ++s)
            peak = std::max(peak, std::abs(int{*s}));
        return peak;
    };
    EXPECT_LE(loudest(first), 328) << "abrupt start";
    EXPECT_LE(loudest(last - edge), 328) << "abrupt end";
}

} // namespace
