// SPDX-License-Identifier: MIT
#include "mci_player.h"

#include "mci_commands.h"

#include "sound/mp3_file.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace win32 {
namespace {

// One device for the whole run, known by this name in every command.
constexpr wchar_t Alias[] = L" quorlin_sound";

std::wstring Command(const wchar_t *verb, const std::wstring &arguments = {}) {
    return verb + std::wstring(Alias) + arguments;
}

// A device that has not moved on for this long while it says it plays is heard no more (under
// Wine, a sound server that restarted leaves it so); one just started is silent for up to
// 0.35 s.
constexpr std::uint64_t StallLimit = 600;
// How soon a device that could not be opened, or refused to play, is tried again.
constexpr std::uint64_t RetryAfter = 500;

std::string Because(const std::string &reason) {
    return "(原因：" + reason + ")";
}

} // namespace

MciPlayer::MciPlayer(MciCommands &mci, Milliseconds now)
    : mci_(mci)
    , now_(std::move(now)) {}

MciPlayer::~MciPlayer() {
    closeDevice();
}

// The file is checked and measured without the device: opening it would load the system's whole
// media stack (under Wine some 20 MiB of decoders and filters, which stay loaded after it closes)
// for a sound that an alert may want hours later, or never. The device opens when one does. A
// sound that no output can play now stays open: each alert tries the device again.
void MciPlayer::Open(const std::filesystem::path &fileName) {
    closeDevice();
    open_ = false;
    length_ = sound::CheckMp3File(fileName);
    file_ = fileName;
    state_ = State::Stopped;
    stoppedAt_ = 0;
    open_ = true;
    if (const std::string reason = mci_.NoOutputReason(); !reason.empty())
        throw sound::ENoOutput("没有可用的音频输出设备，提醒将改用系统铃声。" + Because(reason));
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
        return static_cast<std::int32_t>(std::min<std::uint64_t>(now_() - silentStart_, INT32_MAX));
    case State::Playing:
        break;
    }
    return watchedPosition();
}

bool MciPlayer::Heard() const {
    return open_ && state_ == State::Playing && !stalled_;
}

// A sound that plays goes on: a new play command would only supersede the notice of its end.
// An ended sound starts again from its beginning, on a device stopped first: Wine's device,
// started again between the end and its notice, plays nothing until it is stopped.
// A device that has stalled is given up, and the sound goes on silently from where it was heard
// last; a silent play tries the device again every RetryAfter.
void MciPlayer::Play() {
    requireOpen();
    if (state_ == State::Playing && stalled_) {
        const std::int32_t at = stoppedAt_;
        closeDevice();
        playSilently(at);
        retryAt_ = now_();
    }
    if (state_ == State::Playing) {
        if (devicePlays())
            return;
        state_ = State::Ended;
    }
    if (state_ == State::PlayingSilently && Position() < length_) {
        if (now_() < retryAt_)
            return;
        startDevice(Position());
        return;
    }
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
        retryAt_ = now_() + RetryAfter;
        throw sound::EMCIDeviceError("提示音现在无法播放：" + mci_.ErrorText(error));
    }
    state_ = State::Playing;
    stalled_ = false;
    stoppedAt_ = from;
    movedAt_ = now_();
}

// The device's position, watched for a device that says it plays and does not move on. The last
// position that moved is kept: a stalled device's sound goes on silently from there.
std::int32_t MciPlayer::watchedPosition() const {
    const std::int32_t position = devicePosition();
    if (position != stoppedAt_) {
        stoppedAt_ = position;
        movedAt_ = now_();
    }
    stalled_ = now_() - movedAt_ >= StallLimit;
    return position;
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
