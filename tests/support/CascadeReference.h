#pragma once
// The cascade filter written as plainly as it can be, one whole stage after another over
// four working arrays, exactly in the documented order of operations. It is the yardstick
// that every path of CAnalysisState::FilterWave must match bit for bit (tests; a NaN may
// differ in its payload, which no rule fixes when two NaNs meet) and beat (benchmarks). It
// lives in the test support library: no program or production library holds it.

#include <vector>

namespace kestrin {

class CAnalysisState;

// One stage's coefficients and its difference equation, evaluated left to right in the
// documented order of operations: y[k] = a2*x[k-2] + a1*x[k-1] + a0*x[k] - b2*y[k-2] - b1*y[k-1].
// The reference below is built from it, and so is the benchmarks' straightforward loop.
struct ReferenceSection {
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;

    // x is x[k], x1 x[k-1], x2 x[k-2]; y1 y[k-1], y2 y[k-2].
    double Output(double x, double x1, double x2, double y1, double y2) const {
        return a2 * x2 + a1 * x1 + a0 * x - b2 * y2 - b1 * y1;
    }
};

// Stage s of the state's cascade (0 .. kStageCount - 1).
ReferenceSection ReferenceSectionOf(const CAnalysisState& state, int s);

// The symmetric full scale of a bit depth: 2^(bits-1) - 1, by repeated doubling.
double ReferenceFullScale(int bits);

// The single clip after the last stage: first the top, then the bottom; NaN passes.
inline double ReferenceClip(double v, double limit) {
    if (v > limit) {
        v = limit;
    }
    if (v < -limit) {
        v = -limit;
    }
    return v;
}

struct ReferenceOutput {
    std::vector<double> left;  // m_nSampleCount + 1000 entries, the last 1000 zero
    std::vector<double> right; // likewise
};

// Filters the state's input arrays through stages 0 .. m_nStages - 1 and clips once to the
// bit depth's symmetric full scale. Requires input arrays of m_nSampleCount samples. Does
// not touch the state.
ReferenceOutput FilterWaveReference(const CAnalysisState& state);

} // namespace kestrin
