#pragma once
// The cascade filter written as plainly as it can be, one whole stage after another over
// four working arrays, exactly in the documented order of operations. It is the yardstick
// that every path of CAnalysisState::FilterWave must match bit for bit (tests; a NaN may
// differ in its payload, which no rule fixes when two NaNs meet) and beat (benchmarks). It
// lives in the test support library: no program or production library holds it.

#include "Biquad.h"
#include "WaveFormat.h"

#include <span>
#include <vector>

namespace kestrin {

class CAnalysisState;

// One stage's coefficients and its difference equation (Biquad.h writes it once). The
// reference below is built from it, and so is the benchmarks' straightforward loop.
using ReferenceSection = Biquad;

// Stage s of the state's cascade (0 .. kStageCount - 1).
ReferenceSection ReferenceSectionOf(const CAnalysisState& state, int s);

// The symmetric full scale of a bit depth: 2^(bits-1) - 1, by repeated doubling.
double ReferenceFullScale(int bits);

// The single clip after the last stage (the output format's, WaveFormat.h).
inline double ReferenceClip(double v, double limit) {
    return ClipSample(v, limit);
}

struct ReferenceOutput {
    std::vector<double> left;  // m_nSampleCount + 1000 entries, the last 1000 zero
    std::vector<double> right; // likewise
};

// Filters the state's input arrays through stages 0 .. m_nStages - 1 and clips once to the
// bit depth's symmetric full scale. Requires input arrays of m_nSampleCount samples. Does
// not touch the state.
ReferenceOutput FilterWaveReference(const CAnalysisState& state);

// The same evaluation for any number of sections and channels: each channel of `in` (all of
// one length) through the sections, one whole section after another from rest, then the
// clip once. The results have the inputs' length.
std::vector<std::vector<double>> FilterReference(std::span<const Biquad> sections,
                                                 const std::vector<std::vector<double>>& in,
                                                 double limit);

} // namespace kestrin
