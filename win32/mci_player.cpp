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

// A device that has not moved on for this long while it says it plays is heard no more (under
// Wine, a sound server that restarted leaves it so); one just started is silent for up to
// 0.35 s.
constexpr std::uint64_t StallLimit = 600;
// How soon a device that could not be opened, or refused to play, is tried again.
constexpr std::uint64_t RetryAfter = 500;

// The same words as the Linux edition's player: what is wrong, what an alert does instead, and
// the file for whoever can fix it. The file or the reason comes last, in ASCII brackets, so that
// the error report adds no full stop after the sentence's own.
[[noreturn]] void Fail(const char *what, const std::filesystem::path &path) {
    throw sound::EMCIDeviceError(std::string(what) + "，提醒将改用系统铃声。(文件：" +
                                 Utf8Path(path) + ")");
}

std::string Because(const std::string &reason) {
    return "(原因：" + reason + ")";
}

// Whether the four bytes start an MPEG audio frame: the sync bits, then a version, layer,
// bitrate and sample rate that exist.
bool FrameHeader(const unsigned char *h) {
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 &&
           ((h[1] >> 1) & 3) != 0 && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

// An ID3v2 tag's length, header and footer included; 0 when the bytes start none.
std::size_t Id3Length(const std::string &bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return 0;
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (static_cast<unsigned char>(bytes[i]) & 0x7F); // seven bits a byte
    const bool footer = static_cast<unsigned char>(bytes[5]) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// An MPEG audio frame right after any ID3 tag, or after a little padding: a file with a tag and
// no audio (a cut download, a tag editor's failure) is no sound, not a missing device.
bool HoldsMpegAudio(std::ifstream &file) {
    constexpr std::size_t searched = 64 * 1024;
    std::string head(10, '\0');
    file.read(head.data(), 10);
    head.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t tag = Id3Length(head);
    file.clear();
    file.seekg(static_cast<std::streamoff>(tag));
    std::string bytes(searched, '\0');
    file.read(bytes.data(), searched);
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (FrameHeader(data + at))
            return true;
        if (data[at] != 0)
            return false; // only padding may come before the audio
    }
    return false;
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
    if (file.peek() == std::ifstream::traits_type::eof())
        Fail("提示音文件是空的", path);
    if (!HoldsMpegAudio(file))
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
// closed until an alert wants it. A file that holds MPEG audio but finds no device stays open,
// its length unknown until a device opens: each alert tries the device again.
void MciPlayer::Open(const std::filesystem::path &fileName) {
    CheckFile(fileName);
    closeDevice();
    open_ = false;
    file_ = fileName;
    length_ = 0;
    state_ = State::Stopped;
    stoppedAt_ = 0;
    if (const unsigned error = openDevice()) {
        open_ = true;
        throw sound::ENoOutput("没有可用的音频输出设备，提醒将改用系统铃声。" +
                               Because(mci_.ErrorText(error)));
    }
    const unsigned error = readLength();
    closeDevice();
    if (error)
        throw sound::EMCIDeviceError("提示音文件已损坏，无法解码，提醒将改用系统铃声。" +
                                     Because(mci_.ErrorText(error)));
    open_ = true;
}

std::int32_t MciPlayer::Length() const {
    requireOpen();
    return length_;
}

// A sound that has fallen silent has ended, whatever the device reads as its position. A silent
// play of a sound whose length is not known yet does not end.
std::int32_t MciPlayer::Position() const {
    if (!open_)
        return 0;
    if (state_ == State::Playing && !devicePlays())
        state_ = State::Ended;
    if (state_ == State::PlayingSilently && length_ > 0 &&
        now_() - silentStart_ >= std::uint64_t(length_))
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
    if (state_ == State::PlayingSilently && (length_ == 0 || Position() < length_)) {
        if (now_() < retryAt_)
            return;
        startDevice(length_ == 0 ? 0 : Position());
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
// where it would have started. The first device that opens tells the length.
void MciPlayer::startDevice(std::int32_t from) {
    unsigned error = openDevice();
    if (!error && length_ == 0)
        error = readLength();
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

unsigned MciPlayer::readLength() {
    std::wstring length;
    const unsigned error = mci_.Send(Command(L"status", L" length"), &length);
    if (!error)
        length_ = static_cast<std::int32_t>(std::wcstol(length.c_str(), nullptr, 10));
    return error;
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
