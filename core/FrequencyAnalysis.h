#pragma once
// The frequency response of a cascade in Hz, as a filter designer reads it: gain, the true
// phase, and the group delay, on a grid from a low bound to half the sampling frequency.
// This stands beside the window's 360-point response (ComputeResponse, AnalysisState.h),
// which it does not replace: that one sums each section's phase folded into (-pi/2, pi/2)
// and evaluates a fixed grid in rad per sample.
//
// The grid: N points (kMinAnalysisPoints .. kMaxAnalysisPoints), both ends included.
// - Linear: f_k = (fs/2) * k / (N - 1), from 0 Hz to fs/2.
// - Log: f_k = f_lo * (fs/2 / f_lo)^(k / (N - 1)) with f_lo = fs/2 * kLogDecades^-1, i.e.
//   four decades below half the sampling frequency (2.205 Hz at 44.1 kHz); the last point
//   is fs/2 exactly.
// A point's angle is w = pi * f / (fs/2) rad per sample; at 0, fs/4 and fs/2 the unit
// circle's point e^-jw is taken exactly ((1, 0), (0, -1), (-1, 0)), so a zero of a section
// at z = 1 or z = -1 gives an exact zero there.
//
// At each point, section i's response H_i = B_i / A_i with B = a0 + a1 z^-1 + a2 z^-2 and
// A = 1 + b1 z^-1 + b2 z^-2 is evaluated in complex double; the cascade's response is the
// product of the sections' (rescaled by powers of two as it goes, so 64 deep stop bands
// neither underflow nor overflow).
// - gain_db = 20 log10 |H|: -inf where the response is exactly zero, +inf at a pole on
//   the grid (A_i = 0 and B_i != 0), NaN where a section is 0/0.
// - phase_rad = arg H by atan2, wrapped to (-pi, pi] (atan2's -pi, for a negative real
//   value with a negative zero imaginary part, becomes +pi); NaN where the response is
//   zero, infinite or NaN, since it has no argument there.
// - phase_unwrapped_rad: phase_rad unwrapped along the grid exactly as numpy.unwrap does
//   (a step larger than pi in magnitude is replaced by its value modulo 2 pi in
//   [-pi, pi), a step of exactly +pi kept), evaluated in the same order so the values agree
//   bit for bit. Where phase_rad is NaN the unwrapped value is NaN too and the unwrapping
//   carries on from the last point that had a phase (numpy would turn every later value
//   into NaN).
// - group_delay_samples: -d(arg H)/dw, the sum over sections of tau_B - tau_A, where for
//   P = p0 + p1 z^-1 + p2 z^-2 the closed form is tau_P = Re(P' conj P) / |P|^2 with
//   P' = p1 z^-1 + 2 p2 z^-2 (numerator and |P|^2 from the evaluated complex values, which
//   keeps its precision near a root close to the circle). NaN where some section's B or
//   A is exactly zero (the delay is singular there).
// - group_delay_s = group_delay_samples / fs.
// Per-section values (when asked for) are the same five curves for each H_i alone.
//
// Refused with a reason, never a trap: fs not a finite positive number, N outside
// kMinAnalysisPoints .. kMaxAnalysisPoints, per-section values over more than
// kMaxAnalysisValues points in all. Non-finite coefficients are not refused: they give NaN
// where they reach.
//
// Standard library only; no state is kept.

#include "Cascade.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace kestrin {

enum class FrequencyScale { Linear, Log };

inline constexpr std::size_t kDefaultAnalysisPoints = 2048;
inline constexpr std::size_t kMinAnalysisPoints = 2;
inline constexpr std::size_t kMaxAnalysisPoints = std::size_t{1} << 20;
// Points times (1 + sections) at most, when per-section values are asked for.
inline constexpr std::size_t kMaxAnalysisValues = std::size_t{1} << 22;
inline constexpr double kLogDecades = 1e4; // fs/2 over the log grid's lowest frequency

struct FrequencyAnalysisOptions {
    double fs = 44100.0;
    std::size_t points = kDefaultAnalysisPoints;
    FrequencyScale scale = FrequencyScale::Linear;
    bool perSection = false;
    // Threads that may share the grid's points (each point is computed alone, so the values
    // are the same bits for any count); 1 computes them on the caller's thread. A grid of
    // fewer than kPointsPerThread points a thread uses fewer.
    unsigned threads = 1;
    // Only points [first, last) of the grid are computed (a view that shows part of a long
    // grid); every other point's values are NaN, and the unwrapped phase starts at first.
    // The grid itself (hz) is whole. The default is all of it.
    std::size_t first = 0;
    std::size_t last = static_cast<std::size_t>(-1);
};
inline constexpr std::size_t kPointsPerThread = 8192;

// One response's curves, element k at grid point k.
struct ResponseCurves {
    std::vector<double> gainDb;
    std::vector<double> phaseRad;
    std::vector<double> phaseUnwrappedRad;
    std::vector<double> groupDelaySamples;
    std::vector<double> groupDelaySeconds;
};

struct FrequencyAnalysis {
    double fs = 0.0;
    FrequencyScale scale = FrequencyScale::Linear;
    std::vector<double> hz;
    ResponseCurves cascade;
    std::vector<ResponseCurves> sections; // one per section when asked for, else empty
};

struct FrequencyAnalysisResult {
    FrequencyAnalysis analysis; // meaningful only when ok
    bool ok = false;
    std::string reason; // why not, one line, when !ok
};

// The grid of the options, in Hz (empty when the options are refused).
std::vector<double> AnalysisGridHz(double fs, std::size_t points, FrequencyScale scale);

FrequencyAnalysisResult AnalyseFrequency(const Cascade& cascade,
                                         const FrequencyAnalysisOptions& options);

// 20 log10 |H| of the cascade at each frequency in Hz (0 .. fs/2), as AnalyseFrequency
// computes the gain; empty when fs is not a finite positive number.
std::vector<double> CascadeGainDb(const Cascade& cascade, double fs, std::span<const double> hz);

// numpy.unwrap of a sequence (period 2 pi, discontinuity pi), NaN values passed over as
// above. Exposed for the window's views, which unwrap what they show.
std::vector<double> UnwrapPhase(const std::vector<double>& wrapped);

} // namespace kestrin
