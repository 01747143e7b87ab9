/*
 * Runs the wave's two input channels through the cascade into a pair of output arrays, either
 * whole or, for a picture, only the first frames of the left channel. RefreshOutput records the
 * coefficients, clip limit and wave serial it used, and CompleteOutput later finishes a partial
 * run from that record. FilteredHead hands out only the frames known to be filled, and only while
 * the output still belongs to the current wave.
 */
#include "AnalysisState.h"
#include "CascadeKernel.h"
#include "WaveFormat.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace kestrin {

CascadeCoefficients CAnalysisState::Cascade() const {
    CascadeCoefficients cascade;
    // The clamp keeps the loop within the stage array; a negative count gives a cascade of no
    // stages.
    cascade.count = std::clamp(m_nStages, 0, kStageCount);
    for (int s = 0; s < cascade.count; ++s) {
        cascade.stages[s] = StageAt(*this, s);
    }
    return cascade;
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

    // A repaint filters the same wave again and again: the pair of the last run is reused
    // when it has the right length, instead of taking and zero-filling a new one each time.
    if (m_bOutAlloc == 1 && m_pOutL.size() == outSize && m_pOutR.size() == outSize) {
        // Only the margin behind the n results needs clearing here, since a reused pair may still
        // hold other values there.
        std::fill(m_pOutL.data() + n, m_pOutL.data() + outSize, 0.0);
        std::fill(m_pOutR.data() + n, m_pOutR.data() + outSize, 0.0);
    } else if (!AllocOutput()) {
        return false;
    }

    // Kept beside the output so that CompleteOutput filters with the settings of this run, even if
    // the stages have changed by then.
    m_outCascade = Cascade();
    m_outLimit = ClipLimit(m_nBitsPerSample);
    m_nOutSerial = m_nWaveSerial;
    m_nOutHead = std::min(head, n);
    CascadeJob job;
    static_cast<CascadeCoefficients&>(job) = m_outCascade;
    job.limit = m_outLimit;
    job.in[0] = m_pInL.data();
    job.in[1] = m_pInR.data();
    job.out[0] = m_pOutL.data();
    job.out[1] = m_pOutR.data();
    job.n = n;
    job.channels = 2;
    if (whole || head >= n) {
        FilterCascade(job, m_cascadeOptions);
        m_bOutComplete = true;
        return true;
    }
    // The head alone, from rest: the same bits as the head of the whole run.
    job.n = head;
    // FilteredHead reads the left channel alone, so the right one is left for CompleteOutput.
    job.channels = 1;
    FilterCascade(job, m_cascadeOptions);
    m_bOutComplete = false;
    return true;
}

void CAnalysisState::CompleteOutput() {
    if (m_bOutComplete) {
        return;
    }
    m_bOutComplete = true;
    // The frame count of the filtering, which a read may already have changed.
    const std::size_t n = m_pOutL.size() - kOutputMargin;
    // The input must still be that of the recorded wave and of the output's length, or the rest
    // would be filtered from other samples.
    if (m_nOutSerial != m_nWaveSerial || m_pInL.size() != n || m_pInR.size() != n) {
        assert(false && "the output's input is gone");
        return;
    }
    CascadeJob job;
    static_cast<CascadeCoefficients&>(job) = m_outCascade;
    job.limit = m_outLimit;
    job.in[0] = m_pInL.data();
    job.in[1] = m_pInR.data();
    job.out[0] = m_pOutL.data();
    job.out[1] = m_pOutR.data();
    job.n = n;
    job.channels = 2;
    // Both channels are run again from frame 0 rather than from the end of the head, because no
    // filter state was kept.
    FilterCascade(job, m_cascadeOptions);
}

std::span<const double> CAnalysisState::FilteredHead() const {
    if (!HasCurrentOutput()) {
        return {};
    }
    const std::size_t n = static_cast<std::size_t>(m_nSampleCount);
    // After a partial run the frames past the head are not results yet: with n = 1000 and a head
    // of 200, the span holds 200.
    const std::size_t filled = m_bOutComplete ? n : std::min(n, m_nOutHead);
    return {m_pOutL.data(), filled};
}

bool CAnalysisState::AllocOutput() {
    assert(m_nSampleCount >= 0);
    if (m_nSampleCount < 0) {
        return false;
    }
    // Both arrays are taken before either member is replaced, so a failed allocation leaves the
    // previous output as it was.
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
    m_bOutComplete = true;
    return true;
}

// Serial 0 marks an output that holds no filtering, so it is ruled out before the serials are
// compared. The lengths must also match the present frame count, margin included.
bool CAnalysisState::HasCurrentOutput() const {
    const std::size_t outSize = static_cast<std::size_t>(m_nSampleCount) + kOutputMargin;
    return m_bOutAlloc == 1 && m_nSampleCount >= 0 && m_nOutSerial != 0 &&
           m_nOutSerial == m_nWaveSerial && m_pOutL.size() == outSize && m_pOutR.size() == outSize;
}

} // namespace kestrin
