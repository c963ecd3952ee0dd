// SPDX-License-Identifier: MIT
// Waits on a condition variable, as the program's sound thread does: for 200 ms on the steady
// clock, then until a steady-clock deadline that has passed already. Prints each wait's real
// length in ms, read by a system call, past any preloaded clock.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

long RealMs() {
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

int main() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    long start = RealMs();
    const bool timedOut =
        never.wait_for(lock, std::chrono::milliseconds(200)) == std::cv_status::timeout;
    std::printf("wait_for 200 ms: %s after %ld ms\n", timedOut ? "timeout" : "woken",
                RealMs() - start);
    start = RealMs();
    never.wait_until(lock, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    std::printf("wait_until a past deadline: %ld ms\n", RealMs() - start);
    return timedOut ? 0 : 1;
}
