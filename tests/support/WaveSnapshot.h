#pragma once
// Everything a wave read may change in the state, to compare two reads, or a state before
// and after a refused read.

#include "AnalysisState.h"

#include <cstdint>
#include <vector>

namespace kestrin::test {

inline std::vector<double> Values(const CSampleArray& a) {
    return {a.data(), a.data() + a.size()};
}

struct WaveSnapshot {
    std::int16_t channels, bits, align, bytes;
    std::int32_t rate, avg, dataSize, frames;
    double fs, fMax;
    int amp, startPct, inAlloc, loaded;
    std::vector<double> left, right;

    explicit WaveSnapshot(const CAnalysisState& s)
        : channels(s.m_nChannels), bits(s.m_nBitsPerSample), align(s.m_nBlockAlign),
          bytes(s.m_nBytesPerSample), rate(s.m_nSamplesPerSec), avg(s.m_nAvgBytesPerSec),
          dataSize(s.m_nDataSize), frames(s.m_nSampleCount), fs(s.m_fs), fMax(s.m_fMax),
          amp(s.m_nWaveAmp), startPct(s.m_nWaveStartPct), inAlloc(s.m_bInAlloc),
          loaded(s.m_bWaveLoaded), left(Values(s.m_pInL)), right(Values(s.m_pInR)) {}

    bool operator==(const WaveSnapshot&) const = default;
};

} // namespace kestrin::test
