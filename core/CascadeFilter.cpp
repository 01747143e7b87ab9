#include "AnalysisState.h"
#include "CascadeKernel.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace kestrin {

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

    CascadeJob job;
    job.in[0] = m_pInL.data();
    job.in[1] = m_pInR.data();
    job.out[0] = m_pOutL.data();
    job.out[1] = m_pOutR.data();
    job.n = n;
    job.count = std::clamp(m_nStages, 0, kStageCount);
    for (int s = 0; s < job.count; ++s) {
        job.stages[s] = {m_a0[s], m_a1[s], m_a2[s], m_b1[s], m_b2[s]};
    }
    job.limit = limit;
    job.channels = 2;
    FilterCascade(job);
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
