#include "AnalysisState.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace kestrin {
namespace {

struct Biquad {
    double a0, a1, a2, b1, b2;
};

// One channel through the whole cascade in a single pass, sample after sample. Stage s at
// sample k needs only its own last two inputs and outputs, so carrying them from sample to
// sample gives every stage exactly the operands (and the operation order) that filtering
// whole stages one after another over working arrays gives it, without those arrays.
void FilterChannel(const double* in, double* out, std::size_t n, const Biquad* stages, int count,
                   double limit) {
    // In every stage y[0] = y[1] = 0, so the first two results are 0; so is every result
    // when no stage runs.
    for (std::size_t k = 0; k < std::min<std::size_t>(n, 2); ++k) {
        out[k] = 0.0;
    }
    if (count == 0) {
        std::fill(out, out + n, 0.0);
        return;
    }
    if (n <= 2) {
        return;
    }
    // History per stage: x[k-1], x[k-2], y[k-1], y[k-2]. Stage 0 sees the first two input
    // samples; a later stage sees the zero outputs of the stage before it.
    double x1[kStageCount] = {};
    double x2[kStageCount] = {};
    double y1[kStageCount] = {};
    double y2[kStageCount] = {};
    x1[0] = in[1];
    x2[0] = in[0];
    for (std::size_t k = 2; k < n; ++k) {
        double v = in[k];
        for (int s = 0; s < count; ++s) {
            const Biquad& q = stages[s];
            const double y = q.a2 * x2[s] + q.a1 * x1[s] + q.a0 * v - q.b2 * y2[s] - q.b1 * y1[s];
            x2[s] = x1[s];
            x1[s] = v;
            y2[s] = y1[s];
            y1[s] = y;
            v = y;
        }
        // Once, after the last stage; NaN fails both tests and passes unchanged.
        if (v > limit) {
            v = limit;
        }
        if (v < -limit) {
            v = -limit;
        }
        out[k] = v;
    }
}

} // namespace

bool CAnalysisState::FilterWave() {
    const bool haveInput = m_bInAlloc == 1 && m_nSampleCount >= 0 &&
                           m_pInL.size() == static_cast<std::size_t>(m_nSampleCount) &&
                           m_pInR.size() == static_cast<std::size_t>(m_nSampleCount);
    assert(haveInput && "FilterWave needs the input arrays of a read wave");
    assert(m_nStages >= 0 && m_nStages <= kStageCount);
    if (!haveInput) {
        return false;
    }
    const auto n = static_cast<std::size_t>(m_nSampleCount);

    // A repaint filters the same wave again and again: the pair of the last run is reused
    // when it has the right length, instead of taking and zero-filling a new one each time.
    const std::size_t outSize = n + kOutputMargin;
    if (m_bOutAlloc == 1 && m_pOutL.size() == outSize && m_pOutR.size() == outSize) {
        std::fill(m_pOutL.data() + n, m_pOutL.data() + outSize, 0.0);
        std::fill(m_pOutR.data() + n, m_pOutR.data() + outSize, 0.0);
    } else if (!AllocOutput()) {
        return false;
    }

    double limit = 1.0;
    for (int i = 0; i < m_nBitsPerSample - 1; ++i) {
        limit = limit * 2.0;
    }
    limit = limit - 1.0;

    const int count = std::clamp(m_nStages, 0, kStageCount);
    Biquad stages[kStageCount];
    for (int s = 0; s < count; ++s) {
        stages[s] = {m_a0[s], m_a1[s], m_a2[s], m_b1[s], m_b2[s]};
    }
    FilterChannel(m_pInL.data(), m_pOutL.data(), n, stages, count, limit);
    FilterChannel(m_pInR.data(), m_pOutR.data(), n, stages, count, limit);
    m_nOutSerial = m_nWaveSerial;
    return true;
}

bool CAnalysisState::AllocOutput() {
    assert(m_nSampleCount >= 0);
    if (m_nSampleCount < 0) {
        return false;
    }
    CSampleArray left;
    CSampleArray right;
    const std::size_t n = static_cast<std::size_t>(m_nSampleCount) + kOutputMargin;
    if (!left.Allocate(n) || !right.Allocate(n)) {
        return false;
    }
    m_pOutL = std::move(left);
    m_pOutR = std::move(right);
    m_bOutAlloc = 1;
    m_nOutSerial = 0; // zeros, not yet the filtering of any wave
    return true;
}

bool CAnalysisState::HasCurrentOutput() const {
    const std::size_t outSize = static_cast<std::size_t>(m_nSampleCount) + kOutputMargin;
    return m_bOutAlloc == 1 && m_nSampleCount >= 0 && m_nOutSerial != 0 &&
           m_nOutSerial == m_nWaveSerial && m_pOutL.size() == outSize && m_pOutR.size() == outSize;
}

} // namespace kestrin
