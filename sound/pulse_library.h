// SPDX-License-Identifier: MIT
#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace sound {

// The libpulse functions the PulseAudio output calls, looked up at run time like SDL2's (see
// sdl_library.h). PipeWire serves the same protocol through pipewire-pulse.
struct PulseLibrary {
    // The system's libpulse, loaded on the first call (from any thread) and kept until the
    // program ends. Throws EMCIDeviceError, on this and every later call, when it cannot be loaded.
    static const PulseLibrary &System();

    // Loads the library fileName. Throws EMCIDeviceError, naming the library, when it cannot be
    // loaded or lacks a function.
    explicit PulseLibrary(const char *fileName);

    decltype(&pa_threaded_mainloop_new) MainloopNew;
    decltype(&pa_threaded_mainloop_free) MainloopFree;
    decltype(&pa_threaded_mainloop_start) MainloopStart;
    decltype(&pa_threaded_mainloop_stop) MainloopStop;
    decltype(&pa_threaded_mainloop_lock) MainloopLock;
    decltype(&pa_threaded_mainloop_unlock) MainloopUnlock;
    decltype(&pa_threaded_mainloop_wait) MainloopWait;
    decltype(&pa_threaded_mainloop_signal) MainloopSignal;
    decltype(&pa_threaded_mainloop_get_api) MainloopApi;
    decltype(&pa_context_new) ContextNew;
    decltype(&pa_context_set_state_callback) ContextSetStateCallback;
    decltype(&pa_context_connect) ContextConnect;
    decltype(&pa_context_get_state) ContextState;
    decltype(&pa_context_errno) ContextErrno;
    decltype(&pa_context_disconnect) ContextDisconnect;
    decltype(&pa_context_unref) ContextUnref;
    decltype(&pa_stream_new) StreamNew;
    decltype(&pa_stream_set_state_callback) StreamSetStateCallback;
    decltype(&pa_stream_set_write_callback) StreamSetWriteCallback;
    decltype(&pa_stream_connect_playback) StreamConnectPlayback;
    decltype(&pa_stream_get_state) StreamState;
    decltype(&pa_stream_writable_size) StreamWritableSize;
    decltype(&pa_stream_write) StreamWrite;
    decltype(&pa_stream_cork) StreamCork;
    decltype(&pa_stream_update_timing_info) StreamUpdateTimingInfo;
    decltype(&pa_stream_get_timing_info) StreamTimingInfo;
    decltype(&pa_stream_get_buffer_attr) StreamBufferAttributes;
    decltype(&pa_stream_disconnect) StreamDisconnect;
    decltype(&pa_stream_unref) StreamUnref;
    decltype(&pa_operation_get_state) OperationState;
    decltype(&pa_operation_unref) OperationUnref;
    decltype(&pa_strerror) StrError;
};

} // namespace sound
