#include "AnalysisState.h"
#include "CascadeKernel.h"
#include "WaveFormat.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace kestrin {

CascadeCoefficients CAnalysisState::Cascade() const {
    CascadeCoefficients cascade;
    cascade.count = std::clamp(m_nStages, 0, kStageCount);
    for (int s = 0; s < cascade.count; ++s) {
        cascade.stages[s] = StageAt(*this, s);
    }
    return cascade;
}

FilteringKey CAnalysisState::CurrentFiltering() const {
    const CascadeCoefficients cascade = Cascade();
    FilteringKey key;
    key.count = cascade.count;
    std::copy_n(cascade.stages, kStageCount, key.stages);
    key.limit = ClipLimit(m_nBitsPerSample);
    key.wave = m_nWaveSerial;
    key.frames = static_cast<std::size_t>(std::max(m_nSampleCount, 0));
    return key;
}

bool CAnalysisState::FilterWave() {
    return RefreshOutput(0, true);
}

bool CAnalysisState::FilterWaveForPicture(std::size_t head) {
    return RefreshOutput(head, false);
}

bool CAnalysisState::RefreshOutput(std::size_t head, bool whole) {
    const bool haveInput = m_bInAlloc == 1 && m_nSampleCount >= 0 &&
                           m_pInL.size() == static_cast<std::size_t>(m_nSampleCount) &&
                           m_pInR.size() == static_cast<std::size_t>(m_nSampleCount);
    assert(haveInput && "FilterWave needs the input arrays of a read wave");
    assert(m_nStages >= 0 && m_nStages <= kStageCount);
    if (!haveInput) {
        return false;
    }
    const auto n = static_cast<std::size_t>(m_nSampleCount);
    const std::size_t outSize = n + kOutputMargin;
    const FilteringKey key = CurrentFiltering();
    head = std::min(head, n);

    // A paint where nothing has changed since the output was made (or owed): the same bits
    // would come out. FilterWave itself always runs, as it says.
    if (!whole && m_nOutSerial == m_nWaveSerial && m_ledger.Holds(key)) {
        assert(m_bOutAlloc == 1 && m_pOutL.size() == outSize && m_pOutR.size() == outSize);
        if (head > m_ledger.Ready()) {
            m_ledger.FillHead(head);
        }
        return true;
    }

    // A repaint filters the same wave again and again: the pair of the last run is reused
    // when it has the right length, instead of taking and zero-filling a new one each time.
    if (m_bOutAlloc == 1 && m_pOutL.size() == outSize && m_pOutR.size() == outSize) {
        m_ledger.Forget(); // what the pair held or was owed is overwritten now
        std::fill(m_pOutL.Raw().data() + n, m_pOutL.Raw().data() + outSize, 0.0);
        std::fill(m_pOutR.Raw().data() + n, m_pOutR.Raw().data() + outSize, 0.0);
    } else if (!AllocOutput()) {
        return false;
    }

    CascadeJob job;
    job.in[0] = m_pInL.Raw().data();
    job.in[1] = m_pInR.Raw().data();
    job.out[0] = m_pOutL.Raw().data();
    job.out[1] = m_pOutR.Raw().data();
    job.n = n;
    job.count = key.count;
    for (int s = 0; s < job.count; ++s) {
        job.stages[s] = key.stages[s];
    }
    job.limit = key.limit;
    job.channels = 2;
    if (whole || head == n) {
        FilterCascade(job, m_ledger.CascadeOptionsInUse());
        m_ledger.Record(key, n, std::nullopt);
    } else {
        m_ledger.Record(key, 0, job);
        if (head > 0) {
            m_ledger.FillHead(head);
        }
    }
    m_nOutSerial = m_nWaveSerial;
    return true;
}

std::span<const double> CAnalysisState::FilteredHead() const {
    if (!HasCurrentOutput()) {
        return {};
    }
    return {m_pOutL.Raw().data(), std::min(m_ledger.Ready(), m_pOutL.Raw().size())};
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
    m_pOutL.Replace(std::move(left));
    m_pOutR.Replace(std::move(right));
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
