#include "FilterOneFile.h"

#include "FileMessage.h"

#include <algorithm>

namespace kestrin::cli {

CoeffLoadResult LoadFilterCoefficients(const std::string& path, FilterCoefficients& out) {
    CAnalysisState state;
    CoeffLoadResult r = state.LoadCoefficients(path);
    if (!r.Ok()) {
        return r;
    }
    std::copy_n(state.m_a0, kStageCount, out.a0);
    std::copy_n(state.m_a1, kStageCount, out.a1);
    std::copy_n(state.m_a2, kStageCount, out.a2);
    std::copy_n(state.m_b1, kStageCount, out.b1);
    std::copy_n(state.m_b2, kStageCount, out.b2);
    out.stages = state.m_nStages;
    return r;
}

// The window's road, step by step: a fresh view state with the loaded coefficients
// confirmed, the read command, one repaint (response, then filtering), the write command.
FilterFileResult FilterOneFile(const FilterCoefficients& coeffs, const std::string& inPath,
                               const std::string& outPath) {
    CAnalysisState state;
    std::copy_n(coeffs.a0, kStageCount, state.m_a0);
    std::copy_n(coeffs.a1, kStageCount, state.m_a1);
    std::copy_n(coeffs.a2, kStageCount, state.m_a2);
    std::copy_n(coeffs.b1, kStageCount, state.m_b1);
    std::copy_n(coeffs.b2, kStageCount, state.m_b2);
    state.m_nStages = coeffs.stages;
    state.m_bCoeffLoaded = 1;
    if (const WaveReadResult r = state.ReadWave(inPath); !r.Ok()) {
        return {false, r.message};
    }
    state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    if (!state.FilterWave()) {
        return {false, FileMessage(inPath, "out of memory while filtering")};
    }
    if (const WaveWriteResult r = state.WriteWave(outPath); !r.Ok()) {
        return {false, r.message};
    }
    return {true, {}};
}

} // namespace kestrin::cli
