// SPDX-License-Identifier: MIT
// Reads a recording of the reminder sound (raw signed 16-bit mono at 44.1 kHz, as parec writes
// it from the sound server's monitor) and prints what the end-to-end check judges, one
// "name=value" per line, times in ms from the start of the recording:
//   onsets      where each repetition starts
//   gaps        silence between repetitions: onset distance less the sound's length
//   last_sound  the end of the last sound
//   stop_step   the largest sample-to-sample step in the 5 ms before that end and just after:
//               the player's fade-out, or the jump of a wave cut short
//   own_step    the largest step within the first repetition: the chime's own steepness
//
//   pcm_report FILE SOUND_MS

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double Rate = 44100;

std::vector<std::int16_t> Read(const char *path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char *>(samples.data()));
    return samples;
}

double Ms(std::size_t sample) {
    return sample * 1000 / Rate;
}

// The first sample at or above 3 % of full scale after at least 0.4 s below it: the chime's
// two notes lie closer together than that, its repetitions farther apart.
std::vector<std::size_t> Onsets(const std::vector<std::int16_t> &samples) {
    constexpr int loud = 1000;
    const auto quiet = static_cast<std::size_t>(0.4 * Rate);
    std::vector<std::size_t> onsets;
    std::size_t below = quiet;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) < loud) {
            ++below;
            continue;
        }
        if (below >= quiet)
            onsets.push_back(i);
        below = 0;
    }
    return onsets;
}

int PeakStep(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to) {
    int peak = 0;
    to = std::min(to, samples.size());
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        peak = std::max(peak, std::abs(int{samples[i]} - int{samples[i - 1]}));
    return peak;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SOUND_MS\n", argv[0]);
        return 2;
    }
    const std::vector<std::int16_t> samples = Read(argv[1]);
    const double soundMs = std::atof(argv[2]);
    const std::vector<std::size_t> onsets = Onsets(samples);

    std::printf("onsets=");
    for (const std::size_t onset : onsets)
        std::printf("%.0f ", Ms(onset));
    std::printf("\ngaps=");
    for (std::size_t i = 1; i < onsets.size(); ++i)
        std::printf("%.0f ", Ms(onsets[i] - onsets[i - 1]) - soundMs);
    std::printf("\n");
    if (onsets.empty())
        return 0;

    // Silence through the server is exact zeros; a few units allow for its mixing.
    const auto sounding = [](std::int16_t s) { return std::abs(int{s}) > 4; };
    const auto last = std::find_if(samples.rbegin(), samples.rend(), sounding);
    const std::size_t end = samples.size() - static_cast<std::size_t>(last - samples.rbegin());
    const auto window = static_cast<std::size_t>(Rate / 200);
    std::printf("last_sound=%.0f\n", Ms(end));
    std::printf("stop_step=%d\n", PeakStep(samples, end > window ? end - window : 0, end + 2));
    const auto length = static_cast<std::size_t>(soundMs * Rate / 1000);
    std::printf("own_step=%d\n", PeakStep(samples, onsets.front(), onsets.front() + length));
    return 0;
}
