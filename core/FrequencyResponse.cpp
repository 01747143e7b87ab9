#include "AnalysisState.h"

#include <cmath>

namespace kestrin {

void CAnalysisState::ComputeResponse(double* gain, double* phase) const {
    for (int j = 0; j < kResponsePoints; ++j) {
        gain[j] = 0.0;
        phase[j] = 0.0;
        // The grid point is the same for every stage, so its sines and cosines are taken
        // once; each expression below keeps the documented left-to-right order.
        const double w = ((j * m_pi) / 180.0) + 0.001;
        const double c1 = std::cos(w);
        const double s1 = std::sin(w);
        const double c2 = std::cos(2.0 * w);
        const double s2 = std::sin(2.0 * w);
        for (int i = 0; i < m_nStages; ++i) {
            const double nRe = (m_a1[i] * c1 + m_a0[i]) + m_a2[i] * c2;
            const double nIm = (0.0 - m_a1[i] * s1) - m_a2[i] * s2;
            const double dRe = (m_b1[i] * c1 + 1.0) + m_b2[i] * c2;
            const double dIm = (0.0 - m_b1[i] * s1) - m_b2[i] * s2;
            const double stageGain =
                10.0 * std::log10((nRe * nRe + nIm * nIm) / (dRe * dRe + dIm * dIm));
            const double stagePhase = std::atan((nIm * dRe - nRe * dIm) / (nRe * dRe + nIm * dIm));
            gain[j] = stageGain + gain[j];
            phase[j] = stagePhase + phase[j];
        }
    }
}

} // namespace kestrin
