// SPDX-License-Identifier: MIT
// The reminder sound's MCI player against a device that behaves as Wine's MPEG device does:
// a stop rewinds it to 0, after the end it reads 0, and a play between the end and the notice
// of it plays nothing, nor does any later one until a stop. Commands to a device that is not
// open fail, as MCI's do.
#include "win32/mci_commands.h"
#include "win32/mci_player.h"

#include "tests/window_logic/logic_fakes.h"
#include "window_logic/alert_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WineLikeMci final : public win32::MciCommands {
public:
    unsigned Send(const std::wstring &command, std::wstring *answer) override {
        commands.push_back(command);
        const auto starts = [&command](const wchar_t *verb) { return command.rfind(verb, 0) == 0; };
        const auto ends = [&command](const std::wstring &tail) {
            return command.size() >= tail.size() &&
                   command.compare(command.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (starts(L"open")) {
            open = openError == 0;
            return openError;
        }
        if (!open)
            return MCIERR_INVALID_DEVICE_NAME;
        if (starts(L"close")) {
            open = playing = stuck = endUnnoticed = false;
            position = 0;
            return 0;
        }
        if (starts(L"status") && ends(L" length"))
            return Answer(answer, std::to_wstring(length));
        if (starts(L"status") && ends(L" position"))
            return Answer(answer, std::to_wstring(position));
        if (starts(L"status") && ends(L" mode"))
            return Answer(answer, playing ? L"playing" : L"stopped");
        if (starts(L"play")) {
            if (playError)
                return playError;
            const std::size_t from = command.find(L" from ");
            if (from != std::wstring::npos)
                position = std::wcstol(command.c_str() + from + 6, nullptr, 10);
            stuck = stuck || endUnnoticed;
            playing = !stuck && position < length;
            return 0;
        }
        if (starts(L"stop")) {
            playing = stuck = endUnnoticed = false;
            position = 0;
        }
        return 0;
    }
    std::string ErrorText(unsigned code) const override { return "MCI " + std::to_string(code); }
    std::string NoOutputReason() const override { return noOutput; }

    // The device plays on by itself; at its end it reads 0, as Wine's did.
    void PlayFor(int milliseconds) {
        if (!playing)
            return;
        position += milliseconds;
        if (position >= length) {
            playing = false;
            position = 0;
            endUnnoticed = true;
        }
    }

    // MCI posts the notice of the end; the player gets it when the window does.
    void NoticeDelivered(win32::MciPlayer &player) {
        endUnnoticed = false;
        player.PlayNotified(MCI_NOTIFY_SUCCESSFUL);
    }

    std::vector<std::wstring> PlaysSent() const {
        std::vector<std::wstring> plays;
        for (const std::wstring &command : commands)
            if (command.rfind(L"play", 0) == 0)
                plays.push_back(command);
        return plays;
    }

    int Opens() const {
        return static_cast<int>(std::count_if(commands.begin(), commands.end(), [](auto &command) {
            return command.rfind(L"open", 0) == 0;
        }));
    }

    std::vector<std::wstring> commands;
    bool open = false;
    unsigned openError = 0;
    unsigned playError = 0;
    std::string noOutput; // why the system has no audio output, when it has none
    int length = 1500;
    int position = 0;
    bool playing = false;
    bool endUnnoticed = false;
    bool stuck = false;

private:
    static unsigned Answer(std::wstring *answer, const std::wstring &text) {
        if (answer)
            *answer = text;
        return 0;
    }
};

class MciPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("mci_player_test_" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path WriteFile(const char *name, const std::string &bytes) const {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path folder;
    const fs::path sound =
        fs::path(SOUND_TEST_FIXTURES) / "tone-1500ms.mp3"; // as long as the fake's
    WineLikeMci mci;
    std::uint64_t now = 5000;
    win32::MciPlayer player{mci, [this] { return now; }};
};

// Open reads the length from the file and leaves MCI alone: the device is held only while the
// sound is wanted, and the first play opens it.
TEST_F(MciPlayerTest, OpenMeasuresTheFileAndTheFirstPlayOpensTheMpegDeviceInMilliseconds) {
    player.Open(sound);
    EXPECT_TRUE(mci.commands.empty());
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_EQ(player.Position(), 0);
    player.Play();
    ASSERT_GE(mci.commands.size(), 2u);
    EXPECT_EQ(mci.commands.at(0),
              L"open \"" + sound.wstring() + L"\" type mpegvideo alias quorlin_sound");
    EXPECT_EQ(mci.commands.at(1), L"set quorlin_sound time format milliseconds");
    EXPECT_TRUE(mci.playing);
}

TEST_F(MciPlayerTest, TheDeviceIsOpenFromAPlayUntilTheStop) {
    player.Open(sound);
    player.Play();
    EXPECT_TRUE(mci.open);
    EXPECT_TRUE(mci.playing);
    mci.PlayFor(1500);
    player.Play(); // the loop's replay keeps the device
    EXPECT_EQ(mci.Opens(), 1);
    player.Stop();
    EXPECT_FALSE(mci.open);
    player.Stop();
    player.Play();
    EXPECT_TRUE(mci.playing);
    EXPECT_EQ(mci.Opens(), 2);
}

TEST_F(MciPlayerTest, OpenFailuresSayWhatIsWrongInTheLinuxEditionsWords) {
    fs::create_directories(folder / "folder.mp3");
    const struct {
        fs::path file;
        std::string message;
    } cases[] = {
        {folder / "missing.mp3", "找不到提示音文件，提醒将改用系统铃声。(文件："},
        {folder / "folder.mp3",
         "提示音文件的位置是一个文件夹，不是文件，提醒将改用系统铃声。(文件："},
        {WriteFile("empty.mp3", ""), "提示音文件是空的，提醒将改用系统铃声。(文件："},
        {WriteFile("text.mp3", "hello"), "提示音文件不是 MP3 音频，提醒将改用系统铃声。(文件："},
        // A tag and nothing after it, and a tag followed by text: no audio at all.
        {WriteFile("tag-only.mp3", std::string("ID3\x03\0\0\0\0\0\x05", 10) + std::string(5, '\0')),
         "提示音文件不是 MP3 音频，提醒将改用系统铃声。(文件："},
        {WriteFile("tag-text.mp3", std::string("ID3\x03\0\0\0\0\0\0", 10) + "hello world"),
         "提示音文件不是 MP3 音频，提醒将改用系统铃声。(文件："},
    };
    for (const auto &failure : cases) {
        SCOPED_TRACE(failure.file.string());
        mci.commands.clear();
        win32::MciPlayer fresh(mci, [] { return std::uint64_t{0}; });
        try {
            fresh.Open(failure.file);
            ADD_FAILURE() << "opened";
        } catch (const sound::EMCIDeviceError &error) {
            EXPECT_EQ(std::string(error.what()).substr(0, failure.message.size()), failure.message);
        }
        EXPECT_TRUE(mci.commands.empty()) << "a file that is no sound never reaches MCI";
        EXPECT_THROW(fresh.Play(), sound::EMCIDeviceError);
        EXPECT_THROW(fresh.Stop(), sound::EMCIDeviceError);
        EXPECT_EQ(fresh.Position(), 0);
    }
}

// No output at start-up: the report names it and its reason, ends where the error report adds no
// full stop, and the sound stays open, its length known; a device that comes later is used.
TEST_F(MciPlayerTest, WithoutAnOutputTheSoundStaysOpenAndADeviceThatComesIsUsed) {
    mci.noOutput = "no driver";
    mci.openError = 277;
    try {
        player.Open(sound);
        ADD_FAILURE() << "opened";
    } catch (const sound::ENoOutput &error) {
        EXPECT_EQ(std::string(error.what()),
                  "没有可用的音频输出设备，提醒将改用系统铃声。(原因：no driver)");
    }
    EXPECT_TRUE(mci.commands.empty());
    EXPECT_EQ(player.Length(), 1500);
    EXPECT_THROW(player.Play(), sound::EMCIDeviceError);
    EXPECT_FALSE(player.Heard());
    mci.noOutput.clear();
    mci.openError = 0;
    now += 500;
    player.Play();
    EXPECT_TRUE(player.Heard());
    EXPECT_EQ(mci.PlaysSent().back(), L"play quorlin_sound from 500 notify");
}

// Wine's device rewinds at a stop; the next alert resumes where the last one was silenced.
TEST_F(MciPlayerTest, AStopKeepsThePositionAndTheNextPlayGoesOnFromIt) {
    player.Open(sound);
    player.Play();
    mci.PlayFor(600);
    player.Stop();
    EXPECT_FALSE(mci.playing);
    EXPECT_EQ(player.Position(), 600);
    player.Stop();
    EXPECT_EQ(player.Position(), 600);
    player.Play();
    EXPECT_EQ(mci.PlaysSent(), (std::vector<std::wstring>{L"play quorlin_sound from 0 notify",
                                                          L"play quorlin_sound from 600 notify"}));
}

TEST_F(MciPlayerTest, ASoundThatHasFallenSilentHasEndedWhereverTheDeviceReads) {
    player.Open(sound);
    player.Play();
    mci.PlayFor(1500);
    EXPECT_EQ(mci.position, 0);
    EXPECT_EQ(player.Position(), player.Length());
    player.Stop();
    EXPECT_EQ(player.Position(), player.Length()) << "a stop leaves an ended sound ended";
    player.Play();
    EXPECT_EQ(mci.PlaysSent().back(), L"play quorlin_sound from 0 notify");
    EXPECT_TRUE(mci.playing);
}

TEST_F(MciPlayerTest, ThePlayNoticeEndsOnlyASoundTheDeviceNoLongerPlays) {
    player.Open(sound);
    player.Play();
    mci.PlayFor(300);
    for (const unsigned flags : {MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_FAILURE})
        player.PlayNotified(flags);
    // A late notice of a play that ended before the sound was started again.
    player.PlayNotified(MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(player.Position(), 300);
    player.Stop();
    player.PlayNotified(MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(player.Position(), 300);
}

// Asked to play between the end and its notice, the player restarts a device that would
// otherwise stay silent.
TEST_F(MciPlayerTest, APlayAfterTheEndBeforeItsNoticeStartsTheSoundAgain) {
    player.Open(sound);
    player.Play();
    player.Play();
    EXPECT_EQ(mci.PlaysSent().size(), 1u) << "a sound that plays goes on";
    mci.PlayFor(1500);
    player.Play();
    EXPECT_EQ(mci.PlaysSent().back(), L"play quorlin_sound from 0 notify");
    EXPECT_TRUE(mci.playing);
    mci.NoticeDelivered(player); // of the first play, superseded by the replay
    EXPECT_TRUE(mci.playing);
    EXPECT_EQ(player.Position(), 0);
}

// A device that cannot be opened or refuses to play: the sound runs on silently with the clock,
// and a play tries the device again once half a second has passed, and at the silent end.
TEST_F(MciPlayerTest, ARefusedPlayRunsSilentlyAndIsTriedAgainEveryHalfSecond) {
    for (const bool openRefused : {true, false}) {
        SCOPED_TRACE(openRefused ? "open refused" : "play refused");
        win32::MciPlayer fresh(mci, [this] { return now; });
        fresh.Open(sound);
        (openRefused ? mci.openError : mci.playError) = MCIERR_HARDWARE;
        const int opens = mci.Opens();
        EXPECT_THROW(fresh.Play(), sound::EMCIDeviceError);
        EXPECT_FALSE(mci.open);
        now += 400;
        fresh.Play();
        EXPECT_EQ(mci.Opens(), opens + 1) << "tried again within half a second";
        now += 200;
        EXPECT_EQ(fresh.Position(), 600);
        EXPECT_THROW(fresh.Play(), sound::EMCIDeviceError);
        EXPECT_EQ(mci.Opens(), opens + 2);
        EXPECT_EQ(fresh.Position(), 600) << "a failed retry plays on silently from where it was";
        now += 900;
        EXPECT_EQ(fresh.Position(), fresh.Length());
        EXPECT_THROW(fresh.Play(), sound::EMCIDeviceError);
        now += 400;
        fresh.Stop();
        EXPECT_EQ(fresh.Position(), 400) << "a silent stop keeps its position";
        mci.openError = mci.playError = 0;
        fresh.Play();
        EXPECT_TRUE(mci.playing);
        EXPECT_EQ(mci.PlaysSent().back(), L"play quorlin_sound from 400 notify");
        fresh.Stop();
    }
}

// The alert window's behaviour on this player, its sound opened and the window shown.
struct ShownAlert {
    ShownAlert(win32::MciPlayer &player, const fs::path &sound, const std::uint64_t &now)
        : alert(window, player, dialogs, [&now] { return now; }) {
        alert.FormCreate(sound);
        window.shown = true;
    }
    FakeAlertWindowView window;
    FakeDialogs dialogs;
    window_logic::AlertWindow alert;
};

// The alert window's 200-ms loop on this player: the end that the position misses under Wine
// is found at the first tick after it, which starts the sound from its beginning.
TEST_F(MciPlayerTest, TheAlertLoopReplaysTheSoundAtTheFirstTickAfterItsEnd) {
    ShownAlert shown(player, sound, now);
    auto &[window, dialogs, alert] = shown;
    alert.FormShow();
    for (int tick = 0; tick < 7; ++tick) {
        mci.PlayFor(200);
        alert.Timer1Timer();
    }
    EXPECT_EQ(mci.PlaysSent().size(), 1u);
    mci.PlayFor(200); // 1600 ms: past the end; the device reads 0, and no notice has come
    alert.Timer1Timer();
    EXPECT_EQ(mci.PlaysSent().size(), 2u);
    EXPECT_EQ(mci.PlaysSent().back(), L"play quorlin_sound from 0 notify");
    EXPECT_TRUE(mci.playing);
    window.shown = false;
    mci.PlayFor(400);
    alert.Timer1Timer();
    EXPECT_FALSE(mci.playing);
    EXPECT_EQ(player.Position(), 400);
    EXPECT_EQ(window.bells, 0);
    EXPECT_TRUE(dialogs.errorReports.empty());
}

// An alert whose device is refused rings the bell at its first tick and once a repetition, tries
// the device again every half second, and the chime takes over once the device plays again.
TEST_F(MciPlayerTest, ARefusedDeviceRingsTheBellOnceARepetitionUntilItPlays) {
    ShownAlert shown(player, sound, now);
    auto &[window, dialogs, alert] = shown;
    mci.openError = MCIERR_HARDWARE;
    alert.FormShow();
    const int opens = mci.Opens();
    for (int tick = 0; tick < 9; ++tick) {
        now += 200;
        alert.Timer1Timer();
    }
    EXPECT_EQ(window.bells, 2) << "at the first tick and one repetition later";
    EXPECT_GE(mci.Opens() - opens, 3) << "the device is tried every half second";
    mci.openError = 0;
    now += 200;
    alert.Timer1Timer();
    now += 200;
    alert.Timer1Timer();
    EXPECT_TRUE(mci.playing);
    EXPECT_EQ(window.bells, 2);
    EXPECT_TRUE(dialogs.errorReports.empty());
}

// A device that says it plays and does not move on (under Wine, after the sound server
// restarted): the bell rings, and the device is opened anew, from where it was heard last.
TEST_F(MciPlayerTest, AStalledDeviceRingsTheBellAndIsOpenedAgain) {
    ShownAlert shown(player, sound, now);
    auto &[window, dialogs, alert] = shown;
    alert.FormShow();
    for (int tick = 0; tick < 2; ++tick) {
        now += 200;
        mci.PlayFor(200);
        alert.Timer1Timer();
    }
    const int opens = mci.Opens();
    for (int tick = 0; tick < 4; ++tick) { // the device stands still
        now += 200;
        alert.Timer1Timer();
    }
    EXPECT_EQ(window.bells, 1);
    EXPECT_EQ(mci.Opens(), opens + 1);
    EXPECT_EQ(mci.PlaysSent().back(), L"play quorlin_sound from 400 notify");
    EXPECT_TRUE(mci.playing);
}

} // namespace
