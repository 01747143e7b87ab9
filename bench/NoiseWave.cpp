/*
 * Draws the noise, stores it as little-endian samples for BuildWave to wrap, and caches the
 * finished waves.
 */
#include "NoiseWave.h"

#include "WaveBuilder.h"

#include <map>
#include <random>
#include <utility>

namespace kestrin::bench {

std::string MakeNoiseWave(int seconds, int channels) {
    const std::size_t samples =
        static_cast<std::size_t>(seconds) * kNoiseRate * static_cast<std::size_t>(channels);
    test::WaveLayout layout;
    layout.channels = static_cast<std::uint16_t>(channels);
    layout.rate = kNoiseRate;
    layout.bits = 16;
    // Two bytes a sample: one second of stereo is 88200 samples, so 176400 bytes.
    layout.data.resize(2 * samples);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-20000, 20000);
    for (std::size_t i = 0; i < layout.data.size(); i += 2) {
        // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE, then FF.
        const auto v = static_cast<std::uint16_t>(noise(rng));
        layout.data[i] = static_cast<char>(v & 0xFF);
        layout.data[i + 1] = static_cast<char>(v >> 8);
    }
    return test::BuildWave(layout);
}

const std::string& NoiseWave(int seconds, int channels) {
    static std::map<std::pair<int, int>, std::string> waves;
    // std::map does not move its elements, so references returned earlier survive later
    // insertions.
    std::string& s = waves[{seconds, channels}];
    if (s.empty()) {
        s = MakeNoiseWave(seconds, channels);
    }
    return s;
}

} // namespace kestrin::bench
