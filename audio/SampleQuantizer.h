#pragma once
// The last step before a sound file's samples are written: from the cascade's doubles (in
// the input's units) to the output's units and encoding, counting what that changed.
//
// - Scale: v * FullScale(output) / FullScale(input), a power of two, exact.
// - Integer outputs of b bits, full scale L = 2^(b-1) - 1 (symmetric, as the WAV road
//   clips): NaN is written as 0 and counted; v > L -> L, v < -L -> -L, each clamp counted;
//   then the value is made whole by
//     Truncate: toward zero (the WAV road's conversion; the default for 8 and 16 bits),
//     Round:    to nearest, ties to even (the default for wider integers),
//     Dither:   TPDF dither of +-1 LSB added first (d = u1 - u2, u uniform in [0, 1) from
//               SplitMix64 seeded with the seed, two draws a sample in the file's order,
//               NaN samples included), then rounded to nearest and clamped as above; a
//               clamp the dither caused counts as one.
// - Float outputs: no clip. |v| > 1.0 is counted as past full scale, NaN as NaN; float
//   (32-bit) outputs take the nearest float.
// peak is the largest |v| in output units before any clamp or dither, NaN left out.

#include "ClipStatistics.h"
#include "SoundFileFormat.h"

#include <cstddef>
#include <cstdint>

namespace kestrin {

enum class Quantization { Truncate, Round, Dither };

struct SoundStatistics {
    ClipStatistics clip;        // frames, clipped (integer outputs), nan, peak
    std::uint64_t overFull = 0; // float outputs: samples with |v| > 1.0, written as they are
};

// SplitMix64: small, fast, and easy to reproduce in any language.
class CSplitMix64 {
public:
    explicit CSplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 53 bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

class CSampleQuantizer {
public:
    CSampleQuantizer(const SoundFileFormat& input, const SoundFileFormat& output, Quantization mode,
                     std::uint64_t seed);

    // n values (frames * channels) of the cascade into the output's encoding.
    void ToIntegers(const double* in, std::size_t n, std::int32_t* out, SoundStatistics& stats);
    void ToFloats(const double* in, std::size_t n, float* out, SoundStatistics& stats);
    void ToDoubles(const double* in, std::size_t n, double* out, SoundStatistics& stats);

private:
    double m_scale;
    double m_limit;
    Quantization m_mode;
    CSplitMix64 m_random;
};

// The quantization a file gets when none is asked for: truncation for outputs of 8 or 16
// bits, rounding for wider ones (and for floats, where it is the conversion's own).
Quantization DefaultQuantization(const SoundFileFormat& output);

} // namespace kestrin
