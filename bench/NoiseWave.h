#pragma once
// The benchmarks' test wave: canonical 16-bit PCM at 44.1 kHz, every sample drawn from a
// fixed-seed uniform noise in -20000 .. 20000, so that every run reads the same bytes.

#include <cstdint>
#include <string>

namespace kestrin::bench {

inline constexpr std::uint32_t kNoiseRate = 44100;

// A fresh wave of seconds * 44100 frames of channels (1 or 2) channels.
std::string MakeNoiseWave(int seconds, int channels);

// The same, made once per length and channel count and kept for the whole run.
const std::string& NoiseWave(int seconds, int channels);

} // namespace kestrin::bench
