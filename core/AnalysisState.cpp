#include "AnalysisState.h"

namespace kestrin {

CAnalysisState::CAnalysisState() {
    m_nStages = 2;
    m_pi = kResponsePi;
    m_fs = 22050.0;
    m_gainRange = 100.0;
    m_gainOffset = 0.0;
    m_fMax = m_fs / 2.0;
    m_strCoeffFile = "coeff0.txt";
    m_bCoeffLoaded = 0;
    m_bWaveLoaded = 0;
    m_nDispMode = 0;
    m_coeffRange = 1.0;
    m_nChannels = 1;
    m_nSamplesPerSec = 22050;
    m_nBitsPerSample = 8;
    m_nDataSize = 22050;
    m_nBlockAlign = 1;
    m_nBytesPerSample = 1;
    m_nAvgBytesPerSec = 22050;
    m_nSampleCount = 22050;
    m_nWavePoints = 500;
    m_bInAlloc = 0;
    m_nWaveStep = 1;
    m_nWaveAmp = 10000;
    m_nWaveStartPct = 0;
    m_bOutAlloc = 0;

    // Before any file has been read the cascade holds the program's own neutral value,
    // eight pass-through stages, so a first load that fails draws a flat response. The
    // response arrays start at zero so that nothing ever reads indeterminate memory.
    ResetToPassThrough(*this);
    for (int j = 0; j < kResponseCapacity; ++j) {
        m_gainDb[j] = 0.0;
        m_phaseRad[j] = 0.0;
    }
}

void ResetToPassThrough(CAnalysisState& state) {
    for (int s = 0; s < kStageCount; ++s) {
        SetStageAt(state, s, Biquad::PassThrough());
    }
}

Biquad StageAt(const CAnalysisState& state, int s) {
    return {state.m_a0[s], state.m_a1[s], state.m_a2[s], state.m_b1[s], state.m_b2[s]};
}

void SetStageAt(CAnalysisState& state, int s, const Biquad& section) {
    state.m_a0[s] = section.a0;
    state.m_a1[s] = section.a1;
    state.m_a2[s] = section.a2;
    state.m_b1[s] = section.b1;
    state.m_b2[s] = section.b2;
}

} // namespace kestrin
