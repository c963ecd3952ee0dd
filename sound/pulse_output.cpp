// SPDX-License-Identifier: MIT
#include "sound/pulse_output.h"

#include "sound/media_player.h"

#include <algorithm>
#include <string>
#include <utility>

#include <sys/time.h>

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;

// What the server holds, and how much it asks for at a time: the program wakes once per request.
// When the last of the sound is written the server may hold as little as the difference, and
// that must outlast the alert window's 200-ms tick, which then replays the sound, with room for
// a late tick on a busy machine; otherwise the loop point underruns.
//
// Both servers aim the sink's own latency at what is held less two requests (200 ms here), so
// the request size alone decides how often the program wakes. PipeWire asks once the stream
// lacks a request's worth, checked at each of its cycles (up to 43 ms): a request of 100 ms came
// every third cycle, 128 ms, half as often again as PulseAudio's null sink asked. With 300 ms
// both ask about three times a second (bench/pulse_stream_probe counts it).
constexpr int BufferMilliseconds = 800;
constexpr int RequestMilliseconds = 300;
// The fade starts this far ahead of where the server says it reads. PipeWire takes a stream's
// sound a whole graph cycle at a time (up to 42.7 ms at its default largest quantum) and says
// only what it has taken: the next cycle may take its whole step before the fade arrives.
// PulseAudio would do with less (it rewinds), but a stop some 40 ms later is not heard as late.
constexpr int FadeLeadMilliseconds = 50;
// Silence ahead of the sound when a stream starts, or starts again after it ran dry: a server
// whose sink has mixed ahead starts it a few milliseconds into what comes, and those should be
// silence, not the sound's first frames or its ramp up.
constexpr int LeadInMilliseconds = 20;
// How long after what was written should have run out the stream counts as having run dry; less
// is within how far the estimate of what the server holds can be off.
constexpr auto DryRunSlack = std::chrono::milliseconds(20);
// Room for the fade itself and a busy machine, on top of the server's latency.
constexpr int DrainSlackMilliseconds = 60;
// A server that has not set up the connection and the stream by then is taken for hung; a busy
// one answers within a few hundred milliseconds.
constexpr auto OpeningTimeout = std::chrono::milliseconds(1500);
// Without an answer by then, the fade follows what was written rather than what is heard.
constexpr auto TimingTimeout = std::chrono::milliseconds(200);

void Wake(pa_threaded_mainloop *loop) {
    PulseLibrary::System().MainloopSignal(loop, 0);
}
void WakeOnDone(pa_stream *, int, void *loop) {
    Wake(static_cast<pa_threaded_mainloop *>(loop));
}

// The libpulse main loop takes its timers in wall-clock time.
timeval WallClockAt(Clock::time_point deadline) {
    timeval now{};
    gettimeofday(&now, nullptr);
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        std::max(deadline - Clock::now(), Clock::duration::zero()));
    const long long micros = static_cast<long long>(now.tv_usec) + left.count();
    return {now.tv_sec + static_cast<time_t>(micros / 1000000),
            static_cast<suseconds_t>(micros % 1000000)};
}

struct Expiry {
    pa_threaded_mainloop *loop;
    bool expired = false;
};

void OnExpired(pa_mainloop_api *, pa_time_event *, const timeval *, void *expiry) {
    auto &state = *static_cast<Expiry *>(expiry);
    state.expired = true;
    Wake(state.loop);
}

} // namespace

// The server's main loop, on a thread of libpulse's, and a connection to the server.
class PulseOutput::Connection {
public:
    Connection(OutputEvents &events, Clock::time_point deadline)
        : pa_(PulseLibrary::System())
        , events_(events)
        , loop_(pa_.MainloopNew()) {
        if (!loop_) {
            throw EMCIDeviceError("无法启动声音服务器的客户端");
        }
        context_ = pa_.ContextNew(pa_.MainloopApi(loop_), "Quorlin");
        if (!context_) {
            Close();
            throw EMCIDeviceError("无法启动声音服务器的客户端");
        }
        pa_.ContextSetStateCallback(context_, &Connection::OnState, this);
        // Never starts a server: a computer without one plays through SDL instead.
        if (pa_.ContextConnect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Fail<ENoSoundServer>("没有声音服务器");
        }
        if (pa_.MainloopStart(loop_) < 0) {
            Fail<EMCIDeviceError>("无法启动声音服务器的客户端");
        }
        Lock();
        const bool answered = WaitFor(
            [this] {
                const pa_context_state_t state = pa_.ContextState(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        const pa_context_state_t state = pa_.ContextState(context_);
        const bool accepted = accepted_;
        Unlock();
        if (state == PA_CONTEXT_READY) {
            return;
        }
        if (!answered) {
            Close();
            throw ENoAnswer("声音服务器没有应答");
        }
        if (!accepted) {
            Fail<ENoSoundServer>("没有声音服务器");
        }
        Fail<EMCIDeviceError>("声音服务器断开了连接");
    }

    ~Connection() { Close(); }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pa_threaded_mainloop *Loop() const { return loop_; }
    pa_context *Context() const { return context_; }

    void Lock() const { pa_.MainloopLock(loop_); }
    void Unlock() const { pa_.MainloopUnlock(loop_); }

    // With the lock held: waits on the main loop until done() holds or the deadline passes, and
    // says whether done() holds. Every state change and finished operation wakes the waiter.
    template <typename Done> bool WaitFor(Done done, Clock::time_point deadline) const {
        if (done()) {
            return true;
        }
        Expiry expiry{loop_};
        pa_mainloop_api *const api = pa_.MainloopApi(loop_);
        const timeval at = WallClockAt(deadline);
        pa_time_event *const timer = api->time_new(api, &at, &OnExpired, &expiry);
        while (!done() && !expiry.expired) {
            pa_.MainloopWait(loop_);
        }
        api->time_free(timer);
        return done();
    }

    // What failed, with the server's own reason after it as a detail.
    template <typename Error> [[noreturn]] void Fail(const std::string &what) {
        const std::string reason = pa_.StrError(pa_.ContextErrno(context_));
        Close();
        throw Error(what + "（" + reason + "）");
    }

    // Stops the main loop's thread; afterwards no callback runs. Needs no lock.
    void StopLoop() const { pa_.MainloopStop(loop_); }

private:
    // On the main loop's thread.
    static void OnState(pa_context *context, void *connection) {
        auto &self = *static_cast<Connection *>(connection);
        const pa_context_state_t state = self.pa_.ContextState(context);
        if (state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME ||
            state == PA_CONTEXT_READY) {
            if (!std::exchange(self.accepted_, true)) {
                self.events_.ServerFound();
            }
            self.ready_ = self.ready_ || state == PA_CONTEXT_READY;
        } else if (!PA_CONTEXT_IS_GOOD(state) && self.ready_) {
            self.events_.Failed(); // the server went away
        }
        Wake(self.loop_);
    }

    void Close() {
        if (!loop_) {
            return;
        }
        StopLoop();
        if (context_) {
            pa_.ContextDisconnect(context_);
            pa_.ContextUnref(context_);
            context_ = nullptr;
        }
        pa_.MainloopFree(loop_);
        loop_ = nullptr;
    }

    const PulseLibrary &pa_;
    OutputEvents &events_;
    pa_threaded_mainloop *loop_;
    pa_context *context_ = nullptr;
    // On the main loop's thread, or under the lock:
    bool accepted_ = false; // a server took the connection
    bool ready_ = false;
};

PulseOutput::PulseOutput(PcmSource &source, OutputEvents &events)
    : pa_(PulseLibrary::System())
    , source_(source)
    , events_(events) {
    const Clock::time_point deadline = Clock::now() + OpeningTimeout;
    connection_ = std::make_unique<Connection>(events, deadline);
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(source.Rate()),
                              static_cast<std::uint8_t>(source.Channels())};
    connection_->Lock();
    stream_ = pa_.StreamNew(connection_->Context(), "提示音", &spec, nullptr);
    if (!stream_) {
        connection_->Unlock();
        connection_->Fail<EMCIDeviceError>("声音服务器不接受提示音");
    }
    pa_.StreamSetStateCallback(stream_, &PulseOutput::OnStreamState, this);
    pa_.StreamSetWriteCallback(stream_, &PulseOutput::OnWrite, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = Bytes(BufferMilliseconds);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = Bytes(RequestMilliseconds);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const bool requested = pa_.StreamConnectPlayback(stream_, nullptr, &attributes,
                                                     PA_STREAM_START_CORKED, nullptr, nullptr) == 0;
    const auto settled = [this] {
        const pa_stream_state_t state = pa_.StreamState(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    };
    const bool answered = requested && connection_->WaitFor(settled, deadline);
    const bool ready = answered && pa_.StreamState(stream_) == PA_STREAM_READY;
    if (const pa_buffer_attr *granted = ready ? pa_.StreamBufferAttributes(stream_) : nullptr) {
        wholeBuffer_ = granted->tlength;
    }
    connection_->Unlock();
    if (!ready) {
        connection_->StopLoop();
        pa_.StreamUnref(stream_);
        if (requested && !answered) {
            connection_.reset();
            throw ENoAnswer("声音服务器没有应答");
        }
        connection_->Fail<EMCIDeviceError>("声音服务器不接受提示音");
    }
}

// On the main loop's thread.
void PulseOutput::OnStreamState(pa_stream *stream, void *output) {
    auto &self = *static_cast<PulseOutput *>(output);
    const pa_stream_state_t state = self.pa_.StreamState(stream);
    self.ready_ = self.ready_ || state == PA_STREAM_READY;
    if (!PA_STREAM_IS_GOOD(state) && self.ready_) {
        self.events_.Failed();
    }
    Wake(self.connection_->Loop());
}

PulseOutput::~PulseOutput() {
    connection_->StopLoop();
    pa_.StreamDisconnect(stream_);
    pa_.StreamUnref(stream_);
}

void PulseOutput::Start() {
    connection_->Lock();
    started_ = true;
    WriteLeadIn();
    // The stream asked for its first data while it was being created; it gets it now.
    PositionChanged();
    if (pa_operation *uncork = pa_.StreamCork(stream_, 0, nullptr, nullptr)) {
        pa_.OperationUnref(uncork);
    }
    connection_->Unlock();
}

void PulseOutput::Lock() {
    connection_->Lock();
}

void PulseOutput::Unlock() {
    connection_->Unlock();
}

void PulseOutput::OnWrite(pa_stream *, std::size_t bytes, void *output) {
    static_cast<PulseOutput *>(output)->Write(bytes);
}

// On the main loop's thread, or under the lock: hands the server the frames it asks for, and
// notes which frames of the sound went where, for the fade. At the end of the sound it writes
// nothing more: when the alert loops the sound, its beginning follows the end without a gap.
void PulseOutput::Write(std::size_t bytes) {
    const bool failed = bytes == static_cast<std::size_t>(-1); // pa_stream_writable_size()'s error
    // A server never asks for more than it holds; a second is far beyond that.
    const std::size_t frames =
        std::min(bytes / source_.FrameBytes(), static_cast<std::size_t>(source_.Rate()));
    if (!started_ || faded_ || failed || frames == 0) {
        return;
    }
    // Past the time what was written last lasts, the server ran dry (the program was held up, or a
    // replay came late): it plays silence until this write, then this write at once. It asks for
    // more before it reports the underrun, so the ramp up from the silence goes on this write,
    // after a lead-in; a step into the middle of the wave would click.
    const Clock::time_point now = Clock::now();
    const bool ranDry = soundWritten_ && wholeBuffer_ > 0 && now > runsDryAt_ &&
                        source_.PlayFrame() < source_.Frames();
    if (ranDry) {
        WriteLeadIn();
        source_.FadeInFromHere();
    }
    buffer_.resize(frames * static_cast<std::size_t>(source_.Channels()));
    const PcmSource::Taken taken = source_.Take(buffer_.data(), frames);
    if (taken.count == 0) {
        return;
    }
    soundWritten_ = true;
    // The server asked for `bytes` because it held the rest of its buffer; it now holds that
    // and what was written.
    const std::size_t held =
        wholeBuffer_ - std::min(bytes, wholeBuffer_) + taken.count * source_.FrameBytes();
    runsDryAt_ = now + DurationOf(held) + DryRunSlack;
    spans_.push_back({written_, taken.from, taken.count});
    pa_.StreamWrite(stream_, buffer_.data(), taken.count * source_.FrameBytes(), nullptr, 0,
                    PA_SEEK_RELATIVE);
    written_ += static_cast<std::int64_t>(taken.count);
    // The fade needs only what the server still holds.
    const std::int64_t kept = written_ - 4 * static_cast<std::int64_t>(source_.Rate());
    while (spans_.size() > 1 &&
           spans_.front().at + static_cast<std::int64_t>(spans_.front().count) < kept) {
        spans_.pop_front();
    }
}

void PulseOutput::WriteLeadIn() {
    const std::vector<std::int16_t> lead(
        static_cast<std::size_t>(source_.Rate() * LeadInMilliseconds / 1000 * source_.Channels()));
    pa_.StreamWrite(stream_, lead.data(), lead.size() * sizeof(std::int16_t), nullptr, 0,
                    PA_SEEK_RELATIVE);
    written_ += static_cast<std::int64_t>(lead.size()) / source_.Channels();
}

void PulseOutput::PositionChanged() {
    Write(pa_.StreamWritableSize(stream_));
}

void PulseOutput::FadeOut() {
    connection_->Lock();
    const bool playing = started_ && !faded_;
    faded_ = true;
    if (!playing) {
        connection_->Unlock();
        return;
    }
    std::int64_t read = 0;
    std::chrono::milliseconds sinkLatency{0};
    std::int64_t at = written_; // without the server's answer, the fade follows what was written
    if (ReadIndex(read, sinkLatency)) {
        const std::int64_t lead = source_.Rate() * FadeLeadMilliseconds / 1000;
        at = std::clamp(read + lead, std::int64_t{0}, written_);
    } else {
        read = std::max<std::int64_t>(0, written_ - source_.Rate() * BufferMilliseconds / 1000);
        sinkLatency = std::chrono::milliseconds(BufferMilliseconds);
    }

    // The fade, then silence over whatever sound was queued after it.
    const bool atRepetition = EndOfRepetitionBefore(read, at);
    const std::size_t room = static_cast<std::size_t>(source_.Rate() / 50); // 20 ms
    const std::size_t frames = std::max(static_cast<std::size_t>(written_ - at), room);
    buffer_.assign(frames * static_cast<std::size_t>(source_.Channels()), 0);
    std::size_t from = 0;
    if (atRepetition) {
        source_.StopAt(source_.Frames()); // it ended by itself: the next alert starts afresh
    } else if (spans_.empty() || at < spans_.front().at) {
        // Still in the silence ahead of the sound: it stops where it would have begun.
        source_.StopAt(spans_.empty() ? source_.PlayFrame() : spans_.front().from);
    } else if (SoundFrameAt(at, from)) {
        source_.StopAt(from + source_.FadeFrom(from, buffer_.data(), room));
    } else {
        source_.StopAt(source_.Frames()); // what is heard now is the silence after the end
    }
    pa_.StreamWrite(stream_, buffer_.data(), frames * source_.FrameBytes(), nullptr,
                    at * static_cast<std::int64_t>(source_.FrameBytes()), PA_SEEK_ABSOLUTE);
    draining_ = std::chrono::milliseconds((at - read) * 1000 / source_.Rate()) + sinkLatency +
                std::chrono::milliseconds(DrainSlackMilliseconds);
    connection_->Unlock();
}

std::chrono::milliseconds PulseOutput::Draining() const {
    return draining_;
}

std::optional<pa_buffer_attr> PulseOutput::BufferAttributes() const {
    connection_->Lock();
    const pa_buffer_attr *granted = pa_.StreamBufferAttributes(stream_);
    const auto copy = granted ? std::optional(*granted) : std::nullopt;
    connection_->Unlock();
    return copy;
}

// With the lock held: where the server reads now, in stream frames, and how long what it has
// read takes to be heard. False when the server does not say. The server kept reading while its
// answer travelled, and a busy machine can hold that answer for longer than the fade's lead:
// the index is moved on by the time the question took, so that the fade never lands on frames
// the server has already read (it would cut the wave there instead of ramping it down).
bool PulseOutput::ReadIndex(std::int64_t &frame, std::chrono::milliseconds &sinkLatency) {
    const Clock::time_point asked = Clock::now();
    pa_operation *update = pa_.StreamUpdateTimingInfo(stream_, &WakeOnDone, connection_->Loop());
    if (!update) {
        return false;
    }
    connection_->WaitFor(
        [this, update] {
            return pa_.OperationState(update) != PA_OPERATION_RUNNING ||
                   !PA_STREAM_IS_GOOD(pa_.StreamState(stream_));
        },
        Clock::now() + TimingTimeout);
    const bool answered = pa_.OperationState(update) == PA_OPERATION_DONE;
    pa_.OperationUnref(update);
    const pa_timing_info *timing = answered ? pa_.StreamTimingInfo(stream_) : nullptr;
    if (!timing || timing->read_index_corrupt) {
        return false;
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked);
    frame = timing->read_index / static_cast<std::int64_t>(source_.FrameBytes()) +
            source_.Rate() * took.count() / 1000000;
    sinkLatency = std::chrono::milliseconds(timing->sink_usec / 1000);
    return true;
}

// Whether a repetition of the sound starts after `read` and by `at`; if so, `at` moves to its
// start. The fade's lead would otherwise let the next repetition's attack sound after a stop
// that came just before the end: the repetition heard now ends by itself there.
bool PulseOutput::EndOfRepetitionBefore(std::int64_t read, std::int64_t &at) const {
    for (std::size_t i = 1; i < spans_.size(); ++i) {
        const Span &end = spans_[i - 1];
        const Span &start = spans_[i];
        if (end.from + end.count == source_.Frames() && start.from == 0 && start.at > read &&
            start.at <= at) {
            at = start.at;
            return true;
        }
    }
    return false;
}

// The frame of the sound that plays at stream frame `at`, or whether silence plays there.
bool PulseOutput::SoundFrameAt(std::int64_t at, std::size_t &frame) const {
    for (const Span &span : spans_) {
        const std::int64_t end = span.at + static_cast<std::int64_t>(span.count);
        // At the very end of what was written, the sound goes on unless it had ended.
        const bool continues = at == end && span.from + span.count < source_.Frames();
        if ((at >= span.at && at < end) || continues) {
            frame = span.from + static_cast<std::size_t>(at - span.at);
            return true;
        }
    }
    return false;
}

Clock::duration PulseOutput::DurationOf(std::size_t bytes) const {
    const auto frames = static_cast<long long>(bytes / source_.FrameBytes());
    return std::chrono::microseconds(frames * 1000000 / source_.Rate());
}

std::uint32_t PulseOutput::Bytes(int milliseconds) const {
    return static_cast<std::uint32_t>(source_.Rate() * milliseconds / 1000) *
           static_cast<std::uint32_t>(source_.FrameBytes());
}

} // namespace sound
