#pragma once
// The frequency response the window charts: gain in dB and phase in rad of a cascade at the
// kResponsePoints points w(j) = j * pi / 180 + 0.001 rad per sample, pi being the caller's
// angle constant (the window's is 3.14159, not the true one). Each point is the sum over the
// sections of the section's gain and its phase, the phase of each section folded into
// (-pi/2, pi/2) by the one-argument arctangent. Poles and zeros on the grid give +-inf or
// NaN, never a trap.

#include "Biquad.h"

#include <span>

namespace kestrin {

inline constexpr int kResponsePoints = 360;    // points computed, one turn of the circle
inline constexpr double kResponsePi = 3.14159; // the window's angle constant of the grid

// Writes gain[0 .. kResponsePoints - 1] and phase[0 .. kResponsePoints - 1] only; with no
// section every point is 0 dB and 0 rad.
void ComputeResponse(std::span<const Biquad> sections, double pi, double* gain, double* phase);

} // namespace kestrin
