#pragma once
// The benchmarks' cascade: eight stable sections, poles at radius 0.95 spread over the band,
// zeros on the circle. bench/stable_cascade.py writes the same sections for the peers.

#include "AnalysisState.h"
#include "Biquad.h"

#include <string>

namespace kestrin::bench {

// Section i (0 .. kStageCount - 1); detune (0 or 1) moves every pole's angle by 0.01 rad,
// for a second cascade that differs from the first in every coefficient.
Biquad StableSectionAt(int i, int detune = 0);

// Sets the state's eight sections and its stage count (1 .. kStageCount).
void LoadStableCascade(CAnalysisState& state, int count);

// Writes the eight sections (with detune) as a coefficient file, "%.9g" each; false when
// the file cannot be written.
bool WriteStableCoefficients(const std::string& path, int detune);

} // namespace kestrin::bench
