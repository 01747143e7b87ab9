// libFuzzer target: any bytes as a coefficient file, then the response computed from them.
// Checks that the reader keeps its promises whatever the text: at most 40 numbers, a stage
// count of 1 to 8, untouched stages pass-through.

#include "AnalysisState.h"
#include "ByteSource.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrin;
    CAnalysisState s;
    CMemoryByteSource src(std::span<const std::uint8_t>(data, size));
    const CoeffLoadResult r = s.LoadCoefficients(src, "fuzz.txt");
    if (s.m_nStages < 1 || s.m_nStages > kStageCount || (r.Ok() != r.message.empty())) {
        std::abort();
    }
    for (int i = s.m_nStages; i < kStageCount; ++i) {
        if (s.m_a0[i] != 1.0 || s.m_a1[i] != 0.0 || s.m_a2[i] != 0.0 || s.m_b1[i] != 0.0 ||
            s.m_b2[i] != 0.0) {
            std::abort();
        }
    }
    s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
    return 0;
}
