#pragma once
// What the clip after the cascade did to a written wave: how many samples it clamped, how
// many were NaN (written as 0) and the largest magnitude before clamping. Counted over the
// channels written (a mono wave's one channel) and every frame written, a cut-short file's
// silent tail included.

#include <cstddef>
#include <cstdint>

namespace kestrin {

struct ClipStatistics {
    std::uint64_t frames = 0;  // frames written
    std::uint64_t clipped = 0; // samples clamped at +-limit
    std::uint64_t nan = 0;     // samples that were NaN, written as 0
    double peak = 0.0;         // largest |v| before clamping, NaN left out (may be +inf)
};

// Clamps values[0 .. n) with the output format's clip (ClipSample, WaveFormat.h; the same
// bits as the clip inside the cascade) and counts into stats.
// Does not touch stats.frames.
void ClampAndCount(double* values, std::size_t n, double limit, ClipStatistics& stats);

} // namespace kestrin
