// SPDX-License-Identifier: MIT
#include "logic_fakes.h"
#include "window_logic/error_report.h"
#include "window_logic/handler_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks how a failure inside an event handler reaches the user. A table fixes when the report
// text gains a closing full stop. The other tests pass throwing lambdas to RunHandler and read
// from a Dialogs double what was reported, or how often a report was tried.
struct ReportTextCase {
    const char *what;
    std::string message;
    std::string shown;
};

// The rule compares the last character with '.' (0x2E): '/' (0x2F) gains a stop, '-' (0x2D) does
// not. The Chinese rows end in UTF-8 bytes of 0x80 and above, which a comparison of signed chars
// would put below '.'. An empty message has no last character and stays empty.
const ReportTextCase ReportTextCases[] = {
    {"letter", "abc", "abc."},
    {"digit", "abc 7", "abc 7."},
    {"Chinese character", "找不到文件", "找不到文件."},
    {"full-width exclamation mark", "任务已完成！", "任务已完成！."},
    {"question mark", "why?", "why?."},
    {"slash, just above the full stop", "a/", "a/."},
    {"quote", "''x'' is not a valid integer value", "''x'' is not a valid integer value."},
    {"full stop", "done.", "done."},
    {"exclamation mark", "done!", "done!"},
    {"closing parenthesis", "(x)", "(x)"},
    {"comma", "a,", "a,"},
    {"hyphen, just below the full stop", "a-", "a-"},
    {"blank", "a ", "a "},
    {"line break", "a\n", "a\n"},
    {"empty", "", ""},
};

TEST(ErrorReportText, AFullStopFollowsALastCharacterAboveTheFullStop) {
    for (const ReportTextCase &report : ReportTextCases)
        EXPECT_EQ(window_logic::ErrorReportText(report.message), report.shown) << report.what;
}

TEST(RunHandler, AFailureEndsTheHandlerKeepsItsWorkAndIsReported) {
    FakeDialogs dialogs;
    std::vector<std::string> steps;
    window_logic::RunHandler(dialogs, [&] {
        steps.push_back("before");
        throw std::runtime_error("磁盘已满");
        steps.push_back("after");
    });
    // Shares `dialogs` with the failed call, so the single report expected below also shows that a
    // handler which succeeds adds none.
    window_logic::RunHandler(dialogs, [&] { steps.push_back("next handler"); });
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "next handler"}));
    EXPECT_EQ(dialogs.errorReports, std::vector<std::string>{"磁盘已满"});
}

TEST(RunHandler, AFailureThatIsNoExceptionIsReportedAsUnknown) {
    FakeDialogs dialogs;
    // An int has no what() to read, so a fixed text must stand in for the message.
    window_logic::RunHandler(dialogs, [] { throw 42; });
    EXPECT_EQ(dialogs.errorReports, std::vector<std::string>{"未知错误"});
}

// The report's own failure (a box that cannot open) must not escape either: RunHandler is
// noexcept, so an escape would end the test program.
class FailingDialogs final : public window_logic::Dialogs {
public:
    void ShowNotice(const std::string &) override {}
    void ShowErrorReport(const std::string &) override {
        // Counted before the throw, so that a failed attempt still shows.
        ++reportsTried;
        throw std::runtime_error("no box");
    }
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    bool QuestionOpen() const override { return false; }

    int reportsTried = 0;
};

TEST(RunHandler, AReportThatFailsItselfIsSwallowed) {
    FailingDialogs dialogs;
    window_logic::RunHandler(dialogs, [] { throw std::runtime_error("x"); });
    window_logic::RunHandler(dialogs, [] { throw std::runtime_error("y"); });
    // Two failures, two attempts: a failed report is not retried, and does not stop the next one.
    EXPECT_EQ(dialogs.reportsTried, 2);
}

} // namespace
