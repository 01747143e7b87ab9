/*
 * Computes one biquad per stage and either sets them in a state or writes them as text, one stage
 * a line.
 */
#include "StableCascade.h"

#include <cmath>
#include <cstdio>

namespace kestrin::bench {

Biquad StableSectionAt(int i, int detune) {
    const double angle = 0.2 + 0.35 * i + 0.01 * detune;
    // b1 and b2 put the poles at radius 0.95, inside the unit circle, whatever the angle.
    return {0.05, -0.1 * std::cos(angle + 0.3), 0.05, -2.0 * 0.95 * std::cos(angle), 0.95 * 0.95};
}

void LoadStableCascade(CAnalysisState& state, int count) {
    // Every stage is set even for a smaller count, so m_nStages can be raised later.
    for (int i = 0; i < kStageCount; ++i) {
        SetStageAt(state, i, StableSectionAt(i));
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
        const Biquad q = StableSectionAt(i, detune);
        ok = std::fprintf(f, "%.9g %.9g %.9g %.9g %.9g\n", q.a0, q.a1, q.a2, q.b1, q.b2) > 0 && ok;
    }
    // fclose comes first so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

} // namespace kestrin::bench
