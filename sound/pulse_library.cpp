// SPDX-License-Identifier: MIT
#include "sound/pulse_library.h"

#include "sound/dynamic_library.h"

namespace sound {

// Fills a table of libpulse function pointers at run time, so the program needs no link-time
// dependency on libpulse. System() builds the one shared table in a function-local static:
// concurrent first callers wait for a single construction, and when the constructor throws, the
// static stays uninitialised and the next call tries again.
const PulseLibrary &PulseLibrary::System() {
    static const PulseLibrary library("libpulse.so.0");
    return library;
}

PulseLibrary::PulseLibrary(const char *fileName) {
    // This handle is gone when the constructor returns, yet the pointers are called long
    // afterwards, so its destructor must leave the library loaded.
    const DynamicLibrary library(fileName);
    // The compiler checks no string against its member: another function's name would compile and
    // then be called with the wrong signature.
    library.Resolve(MainloopNew, "pa_threaded_mainloop_new");
    library.Resolve(MainloopFree, "pa_threaded_mainloop_free");
    library.Resolve(MainloopStart, "pa_threaded_mainloop_start");
    library.Resolve(MainloopStop, "pa_threaded_mainloop_stop");
    library.Resolve(MainloopLock, "pa_threaded_mainloop_lock");
    library.Resolve(MainloopUnlock, "pa_threaded_mainloop_unlock");
    library.Resolve(MainloopWait, "pa_threaded_mainloop_wait");
    library.Resolve(MainloopSignal, "pa_threaded_mainloop_signal");
    // WaitFor() takes its timer functions from the table this returns, so they need no entries
    // here.
    library.Resolve(MainloopApi, "pa_threaded_mainloop_get_api");
    library.Resolve(ContextNew, "pa_context_new");
    library.Resolve(ContextSetStateCallback, "pa_context_set_state_callback");
    library.Resolve(ContextConnect, "pa_context_connect");
    library.Resolve(ContextState, "pa_context_get_state");
    library.Resolve(ContextErrno, "pa_context_errno");
    library.Resolve(ContextDisconnect, "pa_context_disconnect");
    library.Resolve(ContextUnref, "pa_context_unref");
    library.Resolve(StreamNew, "pa_stream_new");
    library.Resolve(StreamSetStateCallback, "pa_stream_set_state_callback");
    library.Resolve(StreamSetWriteCallback, "pa_stream_set_write_callback");
    library.Resolve(StreamConnectPlayback, "pa_stream_connect_playback");
    library.Resolve(StreamState, "pa_stream_get_state");
    library.Resolve(StreamWritableSize, "pa_stream_writable_size");
    library.Resolve(StreamWrite, "pa_stream_write");
    library.Resolve(StreamCork, "pa_stream_cork");
    // Starts an operation; ReadIndex() reads StreamTimingInfo only once that is done.
    library.Resolve(StreamUpdateTimingInfo, "pa_stream_update_timing_info");
    library.Resolve(StreamTimingInfo, "pa_stream_get_timing_info");
    library.Resolve(StreamBufferAttributes, "pa_stream_get_buffer_attr");
    library.Resolve(StreamDisconnect, "pa_stream_disconnect");
    library.Resolve(StreamUnref, "pa_stream_unref");
    library.Resolve(OperationState, "pa_operation_get_state");
    library.Resolve(OperationUnref, "pa_operation_unref");
    library.Resolve(StrError, "pa_strerror");
}

} // namespace sound
