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

#include "pcm_analysis.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Ms(std::size_t sample) {
    return sample * 1000 / pcm::Rate;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SOUND_MS\n", argv[0]);
        return 2;
    }
    const std::vector<std::int16_t> samples = pcm::ReadSamples(argv[1]);
    const double soundMs = std::atof(argv[2]);
    const std::vector<std::size_t> onsets = pcm::Onsets(samples);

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
    const auto window = static_cast<std::size_t>(pcm::Rate / 200);
    std::printf("last_sound=%.0f\n", Ms(end));
    std::printf("stop_step=%d\n", pcm::PeakStep(samples, end > window ? end - window : 0, end + 2));
    const auto length = static_cast<std::size_t>(soundMs * pcm::Rate / 1000);
    std::printf("own_step=%d\n", pcm::PeakStep(samples, onsets.front(), onsets.front() + length));
    return 0;
}
