#pragma once
// The impulse and step responses of a cascade from a zero state, as a designer computes
// them: every section's difference equation (Biquad::Output) runs from sample k = 0 with
// x[-1] = x[-2] = y[-1] = y[-2] = 0, section 0 first, each section's output the next one's
// input. The input is 1 at k = 0 and 0 after it (impulse), or 1 at every k (step).
//
// This is not how the wave filter of the window and of `kestrin-cli filter` starts: that one
// begins each section's recursion at the third sample with a zero output history
// (FilterWave, AnalysisState.h), so its first two outputs of each section are 0. The
// responses here are what scipy.signal.sosfilt gives from zero initial conditions, to the
// rounding of its transposed direct form.
//
// Length. With options.length > 0, exactly that many samples. Otherwise the automatic rule:
// - the deviation at k is |y[k]| (impulse) or |y[k] - y_final| (step), y_final the DC gain,
//   the product over sections of (a0 + a1 + a2) / (1 + b1 + b2);
// - the threshold is kSettleRatio (-120 dB) times the largest |y| up to k;
// - the run stops once the deviation has stayed at or below the threshold for a quiet run
//   of Q samples, Q = max(kMinQuietRun, the samples the slowest pole, of radius r < 1,
//   takes to decay by 120 dB: ceil(-6 / log10 r)). Waiting a whole 120 dB decay of the
//   slowest mode keeps a slow oscillation passing through zero from looking settled;
// - the response returned ends at the last sample above the threshold (at least one
//   sample): everything after it lies within -120 dB of the peak.
// When the cap (options.cap, at most kMaxTimeResponseLength) is reached first, the values
// up to it are returned and end is CapReached. A cascade that is not stable (a pole of
// radius 1 or more, within kUnitCircleTolerance, or a non-finite coefficient) never
// settles: it runs to the cap (or the length given), and stops early, end Overflowed, at
// the first value that is no longer finite (which is not returned).
//
// Refused with a reason: a length or cap above kMaxTimeResponseLength, a cap of 0.
//
// Standard library only; no state is kept.

#include "Cascade.h"
#include "StageAnalysis.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kestrin {

enum class TimeResponseKind { Impulse, Step };

inline constexpr std::size_t kDefaultTimeResponseCap = std::size_t{1} << 20;
inline constexpr std::size_t kMaxTimeResponseLength = std::size_t{1} << 24;
inline constexpr double kSettleRatio = 1e-6;
inline constexpr std::size_t kMinQuietRun = 16;

struct TimeResponseOptions {
    TimeResponseKind kind = TimeResponseKind::Impulse;
    std::size_t length = 0; // 0: the automatic rule
    std::size_t cap = kDefaultTimeResponseCap;
};

enum class TimeResponseEnd {
    Settled, // the automatic rule found the response decayed
    LengthGiven,
    CapReached, // the automatic rule gave up at the cap
    Overflowed  // a value was no longer finite; the values before it are returned
};

struct TimeResponse {
    std::vector<double> values;
    TimeResponseEnd end = TimeResponseEnd::Settled;
    Stability stability = Stability::Stable; // the worst of the sections
    double finalValue = 0.0;                 // 0 for the impulse, the DC gain for the step
    double peak = 0.0;                       // the largest |value| returned
};

struct TimeResponseResult {
    TimeResponse response; // meaningful only when ok
    bool ok = false;
    std::string reason;
};

TimeResponseResult ComputeTimeResponse(const Cascade& cascade, const TimeResponseOptions& options);

// The product of the sections' gains at z = 1 (inf or NaN for a pole there).
double DcGain(const Cascade& cascade);

} // namespace kestrin
