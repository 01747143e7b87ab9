// libFuzzer target: any bytes as a coefficient file, then the response computed from them.
// Checks that the reader keeps its promises whatever the text: at most 40 numbers, a stage
// count of 1 to 8, untouched stages pass-through, a warning that is one printable line, and
// the same reading through a pipe.

#include "AnalysisState.h"
#include "ByteSource.h"
#include "CoefficientDiagnostic.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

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
    // What the reading met: counted as read, text kept short, the warning one printable
    // line; and the same from a pipe, whose reading gives the same state.
    const CoeffDiagnostic& d = r.diagnostic;
    const std::string why = CoeffWarningReason(d);
    if (d.numbers < 0 || d.numbers > kMaxCoefficients ||
        (d.numbers > 0 && s.m_nStages != (d.numbers + 4) / 5) ||
        d.text.size() > CoeffDiagnostic::kShownBytes || d.Warns() == why.empty()) {
        std::abort();
    }
    for (const char c : why) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            std::abort();
        }
    }
    CAnalysisState p;
    CMemoryPipeSource pipe(std::span<const std::uint8_t>(data, size));
    const CoeffLoadResult q = p.LoadCoefficients(pipe, "fuzz.txt");
    if (q.status != r.status || CoeffWarningReason(q.diagnostic) != why ||
        p.m_nStages != s.m_nStages) {
        std::abort();
    }
    // The same bits exactly: both readings convert the same text the same way.
    const auto Bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (int i = 0; i < kStageCount; ++i) {
        if (Bits(p.m_a0[i]) != Bits(s.m_a0[i]) || Bits(p.m_a1[i]) != Bits(s.m_a1[i]) ||
            Bits(p.m_a2[i]) != Bits(s.m_a2[i]) || Bits(p.m_b1[i]) != Bits(s.m_b1[i]) ||
            Bits(p.m_b2[i]) != Bits(s.m_b2[i])) {
            std::abort();
        }
    }
    s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
    return 0;
}
