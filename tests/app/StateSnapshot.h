#pragma once
// Every member of the analysis state as bytes, so that a test sees any change at all.

#include "AnalysisState.h"

#include <string>

namespace kestrin::test {

// Every member of the analysis state, as bytes, so that any change shows.
inline std::string Snapshot(const CAnalysisState& s) {
    std::string out;
    const auto add = [&out](const void* p, std::size_t n) {
        out.append(static_cast<const char*>(p), n);
    };
    add(&s.m_bInAlloc, sizeof s.m_bInAlloc);
    add(&s.m_bOutAlloc, sizeof s.m_bOutAlloc);
    // The arrays as they are, and whether the output is complete.
    const bool complete = s.OutputComplete();
    add(&complete, sizeof complete);
    for (const CSampleArray* a : {&s.m_pInL, &s.m_pInR, &s.m_pOutL, &s.m_pOutR}) {
        const bool allocated = a->Allocated();
        const std::size_t size = a->size();
        add(&allocated, sizeof allocated);
        add(&size, sizeof size);
        if (allocated) {
            add(a->data(), size * sizeof(double));
        }
    }
    add(&s.m_nWavePoints, sizeof s.m_nWavePoints);
    add(&s.m_nWaveStep, sizeof s.m_nWaveStep);
    add(&s.m_nWaveStartPct, sizeof s.m_nWaveStartPct);
    add(&s.m_nWaveAmp, sizeof s.m_nWaveAmp);
    add(&s.m_nChannels, sizeof s.m_nChannels);
    add(&s.m_nSamplesPerSec, sizeof s.m_nSamplesPerSec);
    add(&s.m_nBitsPerSample, sizeof s.m_nBitsPerSample);
    add(&s.m_nDataSize, sizeof s.m_nDataSize);
    add(&s.m_nBlockAlign, sizeof s.m_nBlockAlign);
    add(&s.m_nBytesPerSample, sizeof s.m_nBytesPerSample);
    add(&s.m_nAvgBytesPerSec, sizeof s.m_nAvgBytesPerSec);
    add(&s.m_nSampleCount, sizeof s.m_nSampleCount);
    add(&s.m_nDispMode, sizeof s.m_nDispMode);
    add(&s.m_bCoeffLoaded, sizeof s.m_bCoeffLoaded);
    add(&s.m_bWaveLoaded, sizeof s.m_bWaveLoaded);
    out += s.m_strCoeffFile + '\0';
    add(s.m_a0, sizeof s.m_a0);
    add(s.m_a1, sizeof s.m_a1);
    add(s.m_a2, sizeof s.m_a2);
    add(s.m_b1, sizeof s.m_b1);
    add(s.m_b2, sizeof s.m_b2);
    add(s.m_gainDb, sizeof s.m_gainDb);
    add(s.m_phaseRad, sizeof s.m_phaseRad);
    add(&s.m_gainRange, sizeof s.m_gainRange);
    add(&s.m_gainOffset, sizeof s.m_gainOffset);
    add(&s.m_fMax, sizeof s.m_fMax);
    add(&s.m_coeffRange, sizeof s.m_coeffRange);
    add(&s.m_nStages, sizeof s.m_nStages);
    add(&s.m_pi, sizeof s.m_pi);
    add(&s.m_fs, sizeof s.m_fs);
    return out;
}

} // namespace kestrin::test
