// SPDX-License-Identifier: MIT
#pragma once
// Wake-ups of this process's threads: voluntary context switches, from /proc/self/task. A count
// rather than a time, so that a busy machine does not change it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace bench {

struct ThreadCounts {
    std::string name;
    long long wakeUps = 0;
};

// Thread id to its name and wake-ups so far.
inline std::map<int, ThreadCounts> ThreadWakeUps() {
    std::map<int, ThreadCounts> threads;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        ThreadCounts counts;
        std::ifstream(task.path() / "comm") >> counts.name;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) {
                counts.wakeUps = std::stoll(line.substr(line.find(':') + 1));
            }
        }
        threads[std::stoi(task.path().filename().string())] = counts;
    }
    return threads;
}

// Prints each thread's wake-ups a minute between two readings; threads that ended are left out.
inline void PrintWakeUpsPerMinute(const std::map<int, ThreadCounts> &before,
                                  const std::map<int, ThreadCounts> &after, double seconds) {
    long long total = 0;
    for (const auto &[id, counts] : after) {
        const auto earlier = before.find(id);
        const long long wakeUps =
            counts.wakeUps - (earlier == before.end() ? 0 : earlier->second.wakeUps);
        total += wakeUps;
        std::printf("  thread %d (%s): %.0f wake-ups a minute\n", id, counts.name.c_str(),
                    wakeUps * 60 / seconds);
    }
    std::printf("  all threads: %.0f wake-ups a minute\n", total * 60 / seconds);
}

} // namespace bench
