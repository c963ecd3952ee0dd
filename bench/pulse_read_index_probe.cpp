// SPDX-License-Identifier: MIT
// How the session's sound server moves a playback stream's read index: in steps of what it takes
// from the stream at a time (PipeWire: one graph cycle). A fade written just ahead of the
// reported index must land beyond the next step, or the server has already taken the sound
// there and the fade cuts the wave instead. Counted in frames, so load does not change them.
//
//   pulse_read_index_probe QUERIES      (run through tests/sound/with_sound_server.sh)
//
// The stream asks for the buffer the player asks for (0.8 s, requests of 0.3 s) and plays silence.

#include "sound/pulse_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t Rate = 44100;
constexpr std::uint32_t FrameBytes = 2;

const sound::PulseLibrary &pa = sound::PulseLibrary::System();

void Signal(pa_threaded_mainloop *loop) {
    pa.MainloopSignal(loop, 0);
}

void OnWrite(pa_stream *stream, std::size_t bytes, void *) {
    const std::vector<char> silence(bytes, 0);
    pa.StreamWrite(stream, silence.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
}

double Milliseconds(long long frames) {
    return static_cast<double>(frames) * 1000 / Rate;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s QUERIES\n", argv[0]);
        return 2;
    }
    const int queries = std::atoi(argv[1]);
    pa_threaded_mainloop *loop = pa.MainloopNew();
    pa_context *context = pa.ContextNew(pa.MainloopApi(loop), "read index probe");
    pa.ContextSetStateCallback(
        context, [](pa_context *, void *l) { Signal(static_cast<pa_threaded_mainloop *>(l)); },
        loop);
    pa.ContextConnect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa.MainloopStart(loop);
    pa.MainloopLock(loop);
    while (PA_CONTEXT_IS_GOOD(pa.ContextState(context)) &&
           pa.ContextState(context) != PA_CONTEXT_READY) {
        pa.MainloopWait(loop);
    }
    if (pa.ContextState(context) != PA_CONTEXT_READY) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16NE, Rate, 1};
    pa_stream *stream = pa.StreamNew(context, "read index probe", &spec, nullptr);
    pa.StreamSetStateCallback(
        stream, [](pa_stream *, void *l) { Signal(static_cast<pa_threaded_mainloop *>(l)); }, loop);
    pa.StreamSetWriteCallback(stream, &OnWrite, nullptr);
    const pa_buffer_attr asked{static_cast<std::uint32_t>(-1), Rate * FrameBytes * 8 / 10,
                               static_cast<std::uint32_t>(-1), Rate * FrameBytes * 3 / 10,
                               static_cast<std::uint32_t>(-1)};
    pa.StreamConnectPlayback(stream, nullptr, &asked, PA_STREAM_NOFLAGS, nullptr, nullptr);
    while (PA_STREAM_IS_GOOD(pa.StreamState(stream)) && pa.StreamState(stream) != PA_STREAM_READY) {
        pa.MainloopWait(loop);
    }
    pa.MainloopUnlock(loop);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // past the start

    std::vector<long long> steps;
    std::vector<long long> sinkMs;
    long long last = -1;
    for (int i = 0; i < queries; ++i) {
        pa.MainloopLock(loop);
        pa_operation *update = pa.StreamUpdateTimingInfo(
            stream,
            [](pa_stream *, int, void *l) { Signal(static_cast<pa_threaded_mainloop *>(l)); },
            loop);
        while (pa.OperationState(update) == PA_OPERATION_RUNNING) {
            pa.MainloopWait(loop);
        }
        pa.OperationUnref(update);
        const pa_timing_info *timing = pa.StreamTimingInfo(stream);
        const long long read = timing->read_index / FrameBytes;
        sinkMs.push_back(static_cast<long long>(timing->sink_usec / 1000));
        pa.MainloopUnlock(loop);
        if (last >= 0 && read != last) {
            steps.push_back(read - last);
        }
        last = read;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::sort(steps.begin(), steps.end());
    std::sort(sinkMs.begin(), sinkMs.end());
    if (steps.empty()) {
        std::printf("the read index did not move\n");
    } else {
        std::printf("read index steps (%zu in %d queries): min %.1f ms, median %.1f ms, max %.1f "
                    "ms; sink latency median %lld ms\n",
                    steps.size(), queries, Milliseconds(steps.front()),
                    Milliseconds(steps[steps.size() / 2]), Milliseconds(steps.back()),
                    sinkMs[sinkMs.size() / 2]);
    }
    pa.MainloopStop(loop);
    pa.StreamDisconnect(stream);
    pa.StreamUnref(stream);
    pa.ContextDisconnect(context);
    pa.ContextUnref(context);
    pa.MainloopFree(loop);
    return 0;
}
