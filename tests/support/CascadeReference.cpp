/*
 * Runs samples through a chain of sections in the slowest, plainest way, so that other filter code
 * can be compared with it. Each section goes over the whole signal before the next one starts, and
 * the output of one becomes the input of the next. Clipping comes once, after the last section, so
 * values between sections may exceed full scale.
 */
#include "CascadeReference.h"

#include "AnalysisState.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace kestrin {

ReferenceSection ReferenceSectionOf(const CAnalysisState& state, int s) {
    assert(s >= 0 && s < kStageCount);
    return {state.m_a0[s], state.m_a1[s], state.m_a2[s], state.m_b1[s], state.m_b2[s]};
}

// For 16 bits the loop doubles 15 times to 32768 and the result is 32767; for 1 bit it does not
// run and the result is 0.
double ReferenceFullScale(int bits) {
    double limit = 1.0;
    for (int i = 0; i < bits - 1; ++i) {
        limit = limit * 2.0;
    }
    return limit - 1.0;
}

ReferenceOutput FilterWaveReference(const CAnalysisState& state) {
    const auto n = static_cast<std::size_t>(state.m_nSampleCount);
    assert(state.m_pInL.size() == n && state.m_pInR.size() == n);

    std::vector<double> xL(n, 0.0);
    std::vector<double> yL(n, 0.0);
    std::vector<double> xR(n, 0.0);
    std::vector<double> yR(n, 0.0);
    ReferenceOutput out{std::vector<double>(n + kOutputMargin, 0.0),
                        std::vector<double>(n + kOutputMargin, 0.0)};

    const double limit = ReferenceFullScale(state.m_nBitsPerSample);

    for (int s = 0; s < state.m_nStages; ++s) {
        // The y arrays still hold the stage before, so each value moves to x before its place in y
        // is cleared.
        for (std::size_t k = 0; k < n; ++k) {
            xL[k] = s == 0 ? state.m_pInL[k] : yL[k];
            xR[k] = s == 0 ? state.m_pInR[k] : yR[k];
            yL[k] = 0.0;
            yR[k] = 0.0;
        }
        const ReferenceSection q = ReferenceSectionOf(state, s);
        // The equation reaches two samples back, so outputs 0 and 1 of every stage stay 0.0.
        for (std::size_t k = 2; k < n; ++k) {
            yL[k] = q.Output(xL[k], xL[k - 1], xL[k - 2], yL[k - 1], yL[k - 2]);
            yR[k] = q.Output(xR[k], xR[k - 1], xR[k - 2], yR[k - 1], yR[k - 2]);
        }
    }

    for (std::size_t k = 0; k < n; ++k) {
        out.left[k] = ReferenceClip(yL[k], limit);
        out.right[k] = ReferenceClip(yR[k], limit);
    }
    return out;
}

std::vector<std::vector<double>> FilterReference(std::span<const Biquad> sections,
                                                 const std::vector<std::vector<double>>& in,
                                                 double limit) {
    std::vector<std::vector<double>> out;
    out.reserve(in.size());
    for (const std::vector<double>& channel : in) {
        const std::size_t n = channel.size();
        std::vector<double> x = channel;
        std::vector<double> y(n, 0.0);
        if (sections.empty()) {
            x.assign(n, 0.0);
        }
        for (std::size_t s = 0; s < sections.size(); ++s) {
            if (s > 0) {
                // Must come before the fill below, which wipes the previous section's output.
                x = y;
            }
            std::fill(y.begin(), y.end(), 0.0);
            for (std::size_t k = 2; k < n; ++k) {
                y[k] = sections[s].Output(x[k], x[k - 1], x[k - 2], y[k - 1], y[k - 2]);
            }
        }
        std::vector<double>& result = out.emplace_back(n, 0.0);
        // Without sections the result stays all zero; the input is not passed through.
        for (std::size_t k = 0; k < n && !sections.empty(); ++k) {
            result[k] = ReferenceClip(y[k], limit);
        }
    }
    return out;
}

} // namespace kestrin
