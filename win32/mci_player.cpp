// SPDX-License-Identifier: MIT
#include "mci_player.h"

#include "mci_commands.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace win32 {
namespace {

// One device for the whole run, known by this name in every command.
constexpr wchar_t Alias[] = L" quorlin_sound";

std::wstring Command(const wchar_t *verb, const std::wstring &arguments = {}) {
    return verb + std::wstring(Alias) + arguments;
}

std::string Utf8Path(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The same words as the Linux edition's player: what is wrong, what an alert does instead, and
// the file for whoever can fix it.
[[noreturn]] void Fail(const char *what, const std::filesystem::path &path) {
    throw sound::EMCIDeviceError(std::string(what) + "，提醒将改用系统铃声。文件：" +
                                 Utf8Path(path));
}

// MCI describes every file it cannot open the same way, and a person needs to know what to fix,
// so the usual faults are told apart before the device sees the file.
void CheckFile(const std::filesystem::path &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        Fail("找不到提示音文件", path);
    if (error)
        Fail("无法读取提示音文件", path);
    if (fs::is_directory(status))
        Fail("提示音文件的位置是一个文件夹，不是文件", path);
    if (!fs::is_regular_file(status))
        Fail("提示音文件不是普通文件", path);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Fail("无法读取提示音文件", path);
    unsigned char head[3] = {};
    file.read(reinterpret_cast<char *>(head), sizeof head);
    if (file.gcount() == 0)
        Fail("提示音文件是空的", path);
    // An ID3 tag or an MPEG audio frame's sync bits.
    const bool tagged = file.gcount() == 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3';
    const bool frame = file.gcount() >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    if (!tagged && !frame)
        Fail("提示音文件不是 MP3 音频", path);
}

} // namespace

MciPlayer::MciPlayer(MciCommands &mci, Milliseconds now)
    : mci_(mci)
    , now_(std::move(now)) {}

MciPlayer::~MciPlayer() {
    closeDevice();
}

// The device is opened once here to learn the length and whether it can be played at all, then
// closed until an alert wants it.
void MciPlayer::Open(const std::filesystem::path &fileName) {
    CheckFile(fileName);
    closeDevice();
    open_ = false;
    file_ = fileName;
    if (const unsigned error = openDevice())
        throw sound::EMCIDeviceError("没有可用的音频输出设备，提醒将改用系统铃声。原因：" +
                                     mci_.ErrorText(error));
    std::wstring length;
    const unsigned error = mci_.Send(Command(L"status", L" length"), &length);
    closeDevice();
    if (error)
        throw sound::EMCIDeviceError("提示音文件已损坏，无法解码，提醒将改用系统铃声。原因：" +
                                     mci_.ErrorText(error));
    length_ = static_cast<std::int32_t>(std::wcstol(length.c_str(), nullptr, 10));
    open_ = true;
    state_ = State::Stopped;
    stoppedAt_ = 0;
}

std::int32_t MciPlayer::Length() const {
    requireOpen();
    return length_;
}

// A sound that has fallen silent has ended, whatever the device reads as its position.
std::int32_t MciPlayer::Position() const {
    if (!open_)
        return 0;
    if (state_ == State::Playing && !devicePlays())
        state_ = State::Ended;
    if (state_ == State::PlayingSilently && now_() - silentStart_ >= std::uint64_t(length_))
        state_ = State::Ended;
    switch (state_) {
    case State::Stopped:
        return stoppedAt_;
    case State::Ended:
        return length_;
    case State::PlayingSilently:
        return static_cast<std::int32_t>(now_() - silentStart_);
    case State::Playing:
        break;
    }
    return devicePosition();
}

// A sound that plays goes on: a new play command would only supersede the notice of its end.
// An ended sound starts again from its beginning, on a device stopped first: Wine's device,
// started again between the end and its notice, plays nothing until it is stopped.
void MciPlayer::Play() {
    requireOpen();
    if (state_ == State::Playing) {
        if (devicePlays())
            return;
        state_ = State::Ended;
    }
    if (state_ == State::PlayingSilently && Position() < length_)
        return;
    std::int32_t from = stoppedAt_;
    if (state_ == State::Ended) {
        if (deviceOpen_)
            mci_.Send(Command(L"stop"));
        from = 0;
    }
    startDevice(from);
}

// The position is read before the stop, which rewinds Wine's device. A sound found at its end
// has ended. The device is closed whatever it was doing.
void MciPlayer::Stop() {
    requireOpen();
    const std::int32_t position = Position();
    if (state_ == State::Playing)
        if (const unsigned error = mci_.Send(Command(L"stop")))
            throw sound::EMCIDeviceError("提示音无法停止：" + mci_.ErrorText(error));
    closeDevice();
    if (position >= length_) {
        state_ = State::Ended;
    } else {
        state_ = State::Stopped;
        stoppedAt_ = position;
    }
}

// The end of play, told at once rather than at the next look at the device. A notice can come
// after the play it reports was stopped, or after a new play has started: only a device that no
// longer plays has ended.
void MciPlayer::PlayNotified(unsigned flags) {
    if (flags == MCI_NOTIFY_SUCCESSFUL && state_ == State::Playing && !devicePlays())
        state_ = State::Ended;
}

void MciPlayer::requireOpen() const {
    if (!open_)
        throw sound::EMCIDeviceError("没有打开提示音文件");
}

unsigned MciPlayer::openDevice() {
    if (deviceOpen_)
        return 0;
    const std::wstring file = L" \"" + file_.wstring() + L"\" type mpegvideo alias";
    if (const unsigned error = mci_.Send(L"open" + file + Alias))
        return error;
    deviceOpen_ = true;
    if (const unsigned error = mci_.Send(Command(L"set", L" time format milliseconds"))) {
        closeDevice();
        return error;
    }
    return 0;
}

void MciPlayer::closeDevice() {
    if (std::exchange(deviceOpen_, false))
        mci_.Send(Command(L"close"));
}

// A device that cannot be opened or refuses to play leaves the sound playing silently from
// where it would have started.
void MciPlayer::startDevice(std::int32_t from) {
    unsigned error = openDevice();
    if (!error)
        error = mci_.Send(Command(L"play", L" from " + std::to_wstring(from) + L" notify"));
    if (error) {
        closeDevice();
        playSilently(from);
        throw sound::EMCIDeviceError("提示音现在无法播放：" + mci_.ErrorText(error));
    }
    state_ = State::Playing;
}

void MciPlayer::playSilently(std::int32_t from) {
    state_ = State::PlayingSilently;
    silentStart_ = now_() - static_cast<std::uint64_t>(from);
}

std::int32_t MciPlayer::devicePosition() const {
    std::wstring position;
    if (mci_.Send(Command(L"status", L" position"), &position))
        return stoppedAt_;
    return std::clamp(static_cast<std::int32_t>(std::wcstol(position.c_str(), nullptr, 10)), 0,
                      length_);
}

bool MciPlayer::devicePlays() const {
    std::wstring mode;
    return mci_.Send(Command(L"status", L" mode"), &mode) == 0 && mode == L"playing";
}

} // namespace win32
