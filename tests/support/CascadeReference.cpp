#include "CascadeReference.h"

#include "AnalysisState.h"

#include <cassert>
#include <cstddef>

namespace kestrin {

ReferenceOutput FilterWaveReference(const CAnalysisState& state) {
    const auto n = static_cast<std::size_t>(state.m_nSampleCount);
    assert(state.m_pInL.size() == n && state.m_pInR.size() == n);

    std::vector<double> xL(n, 0.0);
    std::vector<double> yL(n, 0.0);
    std::vector<double> xR(n, 0.0);
    std::vector<double> yR(n, 0.0);
    ReferenceOutput out{std::vector<double>(n + kOutputMargin, 0.0),
                        std::vector<double>(n + kOutputMargin, 0.0)};

    double limit = 1.0;
    for (int i = 0; i < state.m_nBitsPerSample - 1; ++i) {
        limit = limit * 2.0;
    }
    limit = limit - 1.0;

    for (int s = 0; s < state.m_nStages; ++s) {
        for (std::size_t k = 0; k < n; ++k) {
            xL[k] = s == 0 ? state.m_pInL[k] : yL[k];
            xR[k] = s == 0 ? state.m_pInR[k] : yR[k];
            yL[k] = 0.0;
            yR[k] = 0.0;
        }
        const double a0 = state.m_a0[s];
        const double a1 = state.m_a1[s];
        const double a2 = state.m_a2[s];
        const double b1 = state.m_b1[s];
        const double b2 = state.m_b2[s];
        for (std::size_t k = 2; k < n; ++k) {
            yL[k] = a2 * xL[k - 2] + a1 * xL[k - 1] + a0 * xL[k] - b2 * yL[k - 2] - b1 * yL[k - 1];
            yR[k] = a2 * xR[k - 2] + a1 * xR[k - 1] + a0 * xR[k] - b2 * yR[k - 2] - b1 * yR[k - 1];
        }
    }

    for (std::size_t k = 0; k < n; ++k) {
        double l = yL[k];
        double r = yR[k];
        if (l > limit) {
            l = limit;
        }
        if (l < -limit) {
            l = -limit;
        }
        if (r > limit) {
            r = limit;
        }
        if (r < -limit) {
            r = -limit;
        }
        out.left[k] = l;
        out.right[k] = r;
    }
    return out;
}

} // namespace kestrin
