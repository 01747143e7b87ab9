#pragma once
// What a filter designer checks first about a cascade of biquad stages: each stage's poles
// and zeros, whether it is stable, whether it would be stable with the other sign
// convention for its feedback, its gain at DC, at half the sampling frequency and at its
// peak; then the cascade's stability, peak and the headroom a full-scale sine needs.
//
// A stage is (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2): its poles are the roots of
// z^2 + b1 z + b2 (a pole at z = 0 included), its zeros the roots of a0 z^2 + a1 z + a2.
//
// Stability: a pole counts as on the unit circle when its radius differs from 1 by at most
// kUnitCircleTolerance. That is far below the spacing of 32-bit coefficients near 1
// (6e-8, so a float b2 just below 1 is still stable) and far above the rounding of the root
// computation (about 1e-16), so only poles that are on the circle for the coefficients as
// given are called marginal. A pole that is not a finite number (a NaN or an infinite
// feedback coefficient) makes the poles unstable; a stage with any coefficient that is not a
// finite number is a verdict of its own (non-finite): whatever its poles, it puts out NaN.
//
// The gain of a cascade is what its output does only when every stage is stable; for one
// that is not, the output grows without bound (or is not a number), and no peak or headroom
// is given. A stage's own gains are those of its transfer function on the unit circle, kept
// for every stage; they describe its output only when the stage is stable.
//
// Gains are 20 log10 |H| on the grid w_k = pi k / kGainGridIntervals, k = 0 .. K (both ends
// included: DC and half the sampling frequency); the peak is the largest value on the grid,
// the lowest frequency winning a tie. |P(e^jw)|^2 of p0 + p1 z^-1 + p2 z^-2 is evaluated from
// S = p0 + p1 + p2 and v = sin^2(w/2) as S^2 - 4v (S (p0 + p2) - (p0 - p2)^2) + 16 p0 p2 v^2
// (in the upper half of the band from T = p0 - p1 + p2 and cos^2(w/2) alike): exact at both
// ends, and a zero or pole close to DC or half the sampling frequency is not lost to the
// cancellation of large terms. Values may be +-inf (a pole or zero on the grid) or NaN
// (both); NaN points are passed over when the peak is sought.
//
// Standard library only; no state is kept.

#include "Biquad.h"

#include <optional>
#include <span>
#include <vector>

namespace kestrin {

inline constexpr double kUnitCircleTolerance = 1e-9;
inline constexpr int kGainGridIntervals = 32768;

struct ComplexRoot {
    double re = 0.0;
    double im = 0.0;
    double radius = 0.0;
    bool finite = true; // false: the root lies at infinity (the polynomial's degree dropped)
};

// The roots of c2 z^2 + c1 z + c0, the one with the larger imaginary part first (for real
// roots, the one of larger magnitude first). When c2 is 0 the missing roots are at
// infinity; when all three are 0 every z is a root and count is 0.
struct QuadraticRoots {
    int count = 2;
    ComplexRoot root[2];
};

// Numerically careful: the discriminant is formed from exact products (no fused
// multiply-add), real roots avoid cancellation (the smaller one from the product of the
// roots), and a complex pair's radius is sqrt(c0 / c2).
QuadraticRoots SolveQuadratic(double c2, double c1, double c0);

enum class Stability { Stable, Marginal, Unstable, NonFinite };
const char* StabilityName(Stability s); // "stable", "marginal", "unstable", "non-finite"

// The verdict for the poles of z^2 + b1 z + b2 (never NonFinite: a pole that is not a
// finite number is unstable).
Stability StabilityOf(double b1, double b2);

// What the output of a stage with this verdict does, in words for a message: for Unstable
// "a pole lies outside the unit circle, so the output grows without bound", and alike for
// Marginal and NonFinite; "" for Stable.
const char* UnboundedOutput(Stability s);

// The verdict for a whole stage: NonFinite when any of its five coefficients is not a
// finite number, otherwise that of its poles.
Stability StageStability(const Biquad& c);

// The frequency of a root in Hz for the sampling frequency fs: its angle times fs / 2 pi,
// in (-fs/2, fs/2]. Only for finite roots.
double RootHz(const ComplexRoot& r, double fs);

struct StageAnalysis {
    Biquad coefficients = Biquad::PassThrough();
    QuadraticRoots poles;
    QuadraticRoots zeros;
    Stability stability = Stability::Stable;
    bool flippedFeedbackStable = false; // stable with b1 and b2 negated
    double dcGainDb = 0.0;
    double nyquistGainDb = 0.0;
    double peakGainDb = 0.0;
    double peakHz = 0.0;
};

// The gain of a stable cascade.
struct CascadePeak {
    double gainDb = 0.0; // the largest sum of the stages' grid values (-inf: nothing passes)
    double hz = 0.0;
    // How many dB a full-scale sine at hz would exceed full scale (gainDb when that is
    // positive, else 0: no sine clips).
    double headroomDb = 0.0;
};

struct CascadeAnalysis {
    double fs = 0.0;
    std::vector<StageAnalysis> stages;
    bool stable = true;              // every stage Stable
    std::optional<CascadePeak> peak; // only when stable (and its gain is a number)
    bool NonFinite() const;          // a stage is NonFinite
};

// fs only scales the frequencies reported; it must be positive and finite.
CascadeAnalysis AnalyseCascade(std::span<const Biquad> stages, double fs);

// 20 log10 |H(e^jw)| of one stage at w = pi k / kGainGridIntervals, as AnalyseCascade
// computes it; k from 0 to kGainGridIntervals.
double StageGainDbAt(const Biquad& c, int k);

} // namespace kestrin
