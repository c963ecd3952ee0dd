// SPDX-License-Identifier: MIT
// What a recording of the reminder sound tells: where each repetition starts and how steep the
// wave gets. Raw signed 16-bit mono samples, as parec and SDL's disk driver write them; the
// reminder sound is 44.1 kHz. Shared by the end-to-end check's pcm_report and the benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pcm {

inline constexpr double Rate = 44100;

inline std::vector<std::int16_t> ReadSamples(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char *>(samples.data()));
    return samples;
}

// The first sample at or above 3 % of full scale after at least 0.4 s below it: the threshold
// sits above the chime's own decaying tail, and its two notes lie closer together than that
// quiet stretch, its repetitions farther apart. The recording starts in silence.
inline std::vector<std::size_t> Onsets(const std::vector<std::int16_t> &samples) {
    constexpr int loud = 1000;
    const auto quiet = static_cast<std::size_t>(0.4 * Rate);
    std::vector<std::size_t> onsets;
    std::size_t below = quiet;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) < loud) {
            ++below;
            continue;
        }
        if (below >= quiet) {
            onsets.push_back(i);
        }
        below = 0;
    }
    return onsets;
}

// Largest difference between neighbouring samples in [from, to): a cut waveform jumps, a fade or
// the sound itself moves by its own steepness at most.
inline int PeakStep(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to) {
    int peak = 0;
    to = std::min(to, samples.size());
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        peak = std::max(peak, std::abs(int{samples[i]} - int{samples[i - 1]}));
    }
    return peak;
}

} // namespace pcm
