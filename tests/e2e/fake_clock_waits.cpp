// SPDX-License-Identifier: MIT
// Preloaded with libfaketime into the program under test, so that a condition variable's timed
// wait keeps to the program's clock. libfaketime moves clock_gettime() and wraps
// pthread_cond_timedwait(), but not pthread_cond_clockwait(), which std::condition_variable uses
// for steady-clock waits: the deadline, read on the faked clock, would be waited for on the real
// one, which libfaketime's monotonic clock is years ahead of, so such a wait ended only when
// notified. Here the deadline is moved onto the real clock: the wait lasts what is left of it on
// the faked clock.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr long NanosPerSecond = 1'000'000'000;
// A deadline further off than this (a wait "for ever") stays that far off: no overflow.
constexpr time_t FarOffSeconds = 1'000'000'000;

// real + (deadline - faked), no earlier than real.
timespec Moved(const timespec &real, const timespec &deadline, const timespec &faked) {
    time_t seconds = deadline.tv_sec - faked.tv_sec;
    long nanos = deadline.tv_nsec - faked.tv_nsec;
    if (nanos < 0) {
        nanos += NanosPerSecond;
        --seconds;
    }
    if (seconds < 0)
        return real;
    if (seconds > FarOffSeconds)
        seconds = FarOffSeconds;
    timespec moved{real.tv_sec + seconds, real.tv_nsec + nanos};
    if (moved.tv_nsec >= NanosPerSecond) {
        moved.tv_nsec -= NanosPerSecond;
        ++moved.tv_sec;
    }
    return moved;
}

using ClockWait = int (*)(pthread_cond_t *, pthread_mutex_t *, clockid_t, const timespec *);

ClockWait RealClockWait() {
    static const auto real =
        reinterpret_cast<ClockWait>(dlsym(RTLD_NEXT, "pthread_cond_clockwait"));
    return real;
}

} // namespace

extern "C" int pthread_cond_clockwait(pthread_cond_t *cond, pthread_mutex_t *mutex, clockid_t clock,
                                      const timespec *deadline) {
    timespec faked{};
    timespec real{};
    // clock_gettime() is libfaketime's; the system call reads the real clock.
    if (clock_gettime(clock, &faked) != 0 || syscall(SYS_clock_gettime, clock, &real) != 0)
        return RealClockWait()(cond, mutex, clock, deadline);
    const timespec moved = Moved(real, *deadline, faked);
    return RealClockWait()(cond, mutex, clock, &moved);
}
