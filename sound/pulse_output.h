// SPDX-License-Identifier: MIT
#pragma once

#include "sound/audio_output.h"
#include "sound/pulse_library.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace sound {

// No sound server on this session: nothing took the connection.
class ENoSoundServer : public EMCIDeviceError {
public:
    using EMCIDeviceError::EMCIDeviceError;
};

// A playback stream on the session's sound server, PulseAudio or PipeWire (through its PulseAudio
// protocol), spoken to directly rather than through SDL: SDL's driver chooses a small request
// size itself and wakes the program about fifty times a second for as long as the sound plays.
// Here the server holds 0.8 s and asks for more every 300 ms or so.
//
// A large buffer would delay the stop by its length if the fade-out queued behind it. It does
// not: FadeOut() asks the server where it is reading, and writes the fade over the queued sound
// from just ahead of that point, so the sound ends within the server's own latency.
//
// A server may accept the connection and then never answer (stopped, or hung): every wait on
// it has a time-out, and the constructor tells events as soon as a server took the connection.
class PulseOutput final : public AudioOutput {
public:
    // Connects to the server and creates a stream for source, not playing yet. Throws
    // ENoSoundServer when no server takes the connection, ENoAnswer when it does not answer in
    // time, and EMCIDeviceError, with the server's reason, when it refuses the stream.
    PulseOutput(PcmSource &source, OutputEvents &events);
    ~PulseOutput() override;

    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    void Start() override;
    void Lock() override;
    void Unlock() override;
    void PositionChanged() override;
    void FadeOut() override;
    std::chrono::milliseconds Draining() const override;

    // The buffer the server granted the stream, which may differ from the one asked for; for
    // the benchmarks. None while the stream is not ready.
    std::optional<pa_buffer_attr> BufferAttributes() const;

private:
    class Connection;
    static void OnStreamState(pa_stream *stream, void *output);
    // Frames of the stream that hold frames of the sound, as written.
    struct Span {
        std::int64_t at;   // stream frame
        std::size_t from;  // sound frame
        std::size_t count; // frames
    };

    static void OnWrite(pa_stream *stream, std::size_t bytes, void *output);
    void Write(std::size_t bytes);
    void WriteLeadIn();
    bool ReadIndex(std::int64_t &frame, std::chrono::milliseconds &sinkLatency);
    bool SoundFrameAt(std::int64_t at, std::size_t &frame) const;
    bool EndOfRepetitionBefore(std::int64_t read, std::int64_t &at) const;
    std::uint32_t Bytes(int milliseconds) const;
    std::chrono::steady_clock::duration DurationOf(std::size_t bytes) const;

    const PulseLibrary &pa_;
    PcmSource &source_;
    OutputEvents &events_;
    std::unique_ptr<Connection> connection_;
    pa_stream *stream_ = nullptr;
    // On the server's thread, or under the lock:
    bool ready_ = false;
    bool started_ = false;
    bool faded_ = false;
    std::int64_t written_ = 0;    // stream frames written so far
    bool soundWritten_ = false;   // any frame of the sound, not only the lead-in
    std::size_t wholeBuffer_ = 0; // bytes the server holds when the stream is full
    std::chrono::steady_clock::time_point runsDryAt_; // when what was written runs out
    std::deque<Span> spans_;
    std::vector<std::int16_t> buffer_;
    std::chrono::milliseconds draining_{0};
};

} // namespace sound
