#include "StableCascade.h"

#include <cmath>
#include <cstdio>

namespace kestrin::bench {

StableSection StableSectionAt(int i, int detune) {
    const double angle = 0.2 + 0.35 * i + 0.01 * detune;
    return {0.05, -0.1 * std::cos(angle + 0.3), 0.05, -2.0 * 0.95 * std::cos(angle), 0.95 * 0.95};
}

void LoadStableCascade(CAnalysisState& state, int count) {
    for (int i = 0; i < kStageCount; ++i) {
        const StableSection q = StableSectionAt(i);
        state.m_a0[i] = q.a0;
        state.m_a1[i] = q.a1;
        state.m_a2[i] = q.a2;
        state.m_b1[i] = q.b1;
        state.m_b2[i] = q.b2;
    }
    state.m_nStages = count;
}

bool WriteStableCoefficients(const std::string& path, int detune) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    bool ok = true;
    for (int i = 0; i < kStageCount; ++i) {
        const StableSection q = StableSectionAt(i, detune);
        ok = std::fprintf(f, "%.9g %.9g %.9g %.9g %.9g\n", q.a0, q.a1, q.a2, q.b1, q.b2) > 0 && ok;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace kestrin::bench
