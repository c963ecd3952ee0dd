// SPDX-License-Identifier: MIT
// Fakes of what the window logic reaches: the message boxes, the clock, the sound and the alert
// window on screen. The window tests of each edition use them too.
#pragma once

#include "sound/media_player.h"
#include "window_logic/alert_window.h"
#include "window_logic/clock.h"
#include "window_logic/dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Records every box instead of showing it, and answers questions from a queue.
class FakeDialogs final : public window_logic::Dialogs {
public:
    void ShowNotice(const std::string &text) override {
        notices.push_back(text);
        if (whileNoticeOpen)
            whileNoticeOpen();
    }
    void ShowErrorReport(const std::string &message) override {
        errorReports.push_back(message);
        if (whileReportOpen)
            whileReportOpen();
    }
    bool AskYesNo(const std::string &caption, const std::string &text) override {
        questions.push_back(caption + '|' + text);
        if (whileQuestionOpen) {
            questionOpen = true;
            whileQuestionOpen();
            questionOpen = false;
        }
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::vector<std::string> notices;
    std::vector<std::string> errorReports;
    std::vector<std::string> questions;
    std::deque<bool> answers; // Yes = true; an empty queue answers No
    // Runs inside ShowNotice, as the events a real box's own loop dispatches would.
    std::function<void()> whileNoticeOpen;
    std::function<void()> whileReportOpen;
    std::function<void()> whileQuestionOpen;
    bool QuestionOpen() const override { return questionOpen; }
    bool questionOpen = false;
};

// Reads out the time the test has set.
class FakeClock final : public window_logic::Clock {
public:
    std::string NowText() const override { return now; }

    std::string now = "2026/12/16 0:01:00";
};

// A sound whose position the test sets, counting the commands it receives. Commands fail as a
// player's do without an open sound, and a play or stop fails when the test refuses it; a
// refusing player is not heard, nor one the test makes inaudible.
class FakePlayer final : public sound::MediaPlayer {
public:
    void Open(const std::filesystem::path &fileName) override {
        openedFile = fileName;
        if (!openFailure.empty())
            throw sound::EMCIDeviceError(openFailure);
        open = true;
        if (!noOutput.empty())
            throw sound::ENoOutput(noOutput);
    }
    std::int32_t Length() const override {
        requireOpen();
        return length;
    }
    std::int32_t Position() const override { return position; }
    void Play() override {
        requireOpen();
        if (refuseCommands)
            throw sound::EMCIDeviceError("refused");
        ++plays;
    }
    void Stop() override {
        requireOpen();
        if (refuseCommands)
            throw sound::EMCIDeviceError("refused");
        ++stops;
    }
    bool Heard() const override { return open && !refuseCommands && audible; }

    std::string openFailure; // a bad file: not open
    std::string noOutput;    // open, but no output plays it
    bool audible = true;
    std::filesystem::path openedFile;
    bool open = false;
    bool refuseCommands = false;
    std::int32_t length = 1500;
    std::int32_t position = 0;
    int plays = 0;
    int stops = 0;

private:
    void requireOpen() const {
        if (!open)
            throw sound::EMCIDeviceError("not open");
    }
};

// The alert window on screen: shown or hidden as the test says, counting what it is asked.
class FakeAlertWindowView final : public window_logic::AlertWindowView {
public:
    bool IsShown() const override { return shown; }
    void KeepInFront() override { ++keptInFront; }
    void RingBell() override { ++bells; }

    bool shown = false;
    int keptInFront = 0;
    int bells = 0;
};
