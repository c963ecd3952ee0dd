// SPDX-License-Identifier: MIT
// Loops a sound the way the alert window does, to measure what that costs and how long the
// silence between two repetitions is.
//
//   sound_loop_bench FILE SECONDS
//
// Every 200 ms it reads Position() and calls Play() when Position() > Length() - 50. It prints
// the CPU time the process used (all threads, SDL's audio thread included) over those seconds,
// and each thread's wake-ups, which a busy machine does not change.
// When SDL_AUDIODRIVER=disk, it then reads what the device wrote (SDL_DISKAUDIOFILE) and prints
// the silence between repetitions: the distance between two onsets less the sound's length. The
// analysis assumes 44.1 kHz mono, as our reminder sound is.

#include "pcm_analysis.h"
#include "sound/mpg123_player.h"
#include "thread_wakeups.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ReportGaps(const char *capture, std::int32_t lengthMs) {
    const std::vector<std::size_t> onsets = pcm::Onsets(pcm::ReadSamples(capture));
    std::vector<double> gaps;
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        gaps.push_back((onsets[i] - onsets[i - 1]) / pcm::Rate * 1000 - lengthMs);
    }
    if (gaps.empty()) {
        std::printf("gap: fewer than two repetitions captured\n");
        return;
    }
    std::sort(gaps.begin(), gaps.end());
    double sum = 0;
    for (const double gap : gaps) {
        sum += gap;
    }
    std::printf(
        "gap between repetitions (ms, %zu gaps): min %.1f  median %.1f  mean %.1f  max %.1f\n",
        gaps.size(), gaps.front(), gaps[gaps.size() / 2], sum / gaps.size(), gaps.back());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SECONDS\n", argv[0]);
        return 2;
    }
    const auto duration = std::chrono::duration<double>(std::atof(argv[2]));
    const char *driver = std::getenv("SDL_AUDIODRIVER");
    const char *capture = std::getenv("SDL_DISKAUDIOFILE");

    std::int32_t length = 0;
    int plays = 0;
    double cpu = 0;
    std::map<int, bench::ThreadCounts> wakeUps;
    std::map<int, bench::ThreadCounts> wakeUpsAfter;
    std::chrono::duration<double> wall{};
    try {
        sound::Mpg123Player player;
        player.Open(argv[1]);
        length = player.Length();

        wakeUps = bench::ThreadWakeUps();
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        player.Play();
        ++plays;
        while (std::chrono::steady_clock::now() - start < duration) {
            std::this_thread::sleep_for(200ms);
            if (player.Position() > length - 50) {
                player.Play();
                ++plays;
            }
        }
        wall = std::chrono::steady_clock::now() - start;
        cpu = CpuSeconds() - cpuStart;
        wakeUpsAfter = bench::ThreadWakeUps();
    } catch (const sound::EMCIDeviceError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    std::printf("driver %s, sound %d ms, %d Play() calls in %.1f s\n",
                driver ? driver : "(default)", length, plays, wall.count());
    std::printf("CPU: %.3f s (%.2f %% of one core)\n", cpu, 100 * cpu / wall.count());
    bench::PrintWakeUpsPerMinute(wakeUps, wakeUpsAfter, wall.count());
    if (driver != nullptr && std::string_view(driver) == "disk" && capture != nullptr) {
        ReportGaps(capture, length);
    }
    return 0;
}
