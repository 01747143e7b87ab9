#pragma once
// The state the wave benchmarks run on: the noise wave (NoiseWave.h) read, the stable
// cascade (StableCascade.h) loaded with all eight stages, the wave display chosen and the
// wave filtered once, so that its output pair exists. One per length and channel count,
// kept for the whole run; a benchmark may change m_nStages. Aborts the run when the wave
// cannot be set up.

#include "AnalysisState.h"

namespace kestrin::bench {

CAnalysisState& LoadedState(int seconds, int channels);

} // namespace kestrin::bench
