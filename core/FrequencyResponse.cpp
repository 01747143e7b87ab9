#include "FrequencyResponse.h"

#include "AnalysisState.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrin {

void ComputeResponse(std::span<const Biquad> sections, double pi, double* gain, double* phase) {
    for (int j = 0; j < kResponsePoints; ++j) {
        gain[j] = 0.0;
        phase[j] = 0.0;
        // The grid point is the same for every stage, so its sines and cosines are taken
        // once; each expression below keeps the documented left-to-right order.
        const double w = ((j * pi) / 180.0) + 0.001;
        const double c1 = std::cos(w);
        const double s1 = std::sin(w);
        const double c2 = std::cos(2.0 * w);
        const double s2 = std::sin(2.0 * w);
        for (const Biquad& q : sections) {
            const double nRe = (q.a1 * c1 + q.a0) + q.a2 * c2;
            const double nIm = (0.0 - q.a1 * s1) - q.a2 * s2;
            const double dRe = (q.b1 * c1 + 1.0) + q.b2 * c2;
            const double dIm = (0.0 - q.b1 * s1) - q.b2 * s2;
            const double stageGain =
                10.0 * std::log10((nRe * nRe + nIm * nIm) / (dRe * dRe + dIm * dIm));
            const double stagePhase = std::atan((nIm * dRe - nRe * dIm) / (nRe * dRe + nIm * dIm));
            gain[j] = stageGain + gain[j];
            phase[j] = stagePhase + phase[j];
        }
    }
}

void CAnalysisState::ComputeResponse(double* gain, double* phase) const {
    // The count is kept to the arrays' stages, as the filter keeps it.
    const int count = std::clamp(m_nStages, 0, kStageCount);
    std::array<Biquad, kStageCount> stages{};
    for (int s = 0; s < count; ++s) {
        stages[static_cast<std::size_t>(s)] = StageAt(*this, s);
    }
    kestrin::ComputeResponse(std::span(stages).first(static_cast<std::size_t>(count)), m_pi, gain,
                             phase);
}

} // namespace kestrin
