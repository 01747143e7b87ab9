/*
 * Builds a state on the first request for its length and channel count and hands out that same
 * object afterwards, so one benchmark's changes stay visible to the next.
 */
#include "LoadedState.h"

#include "ByteSource.h"
#include "NoiseWave.h"
#include "StableCascade.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

namespace kestrin::bench {

CAnalysisState& LoadedState(int seconds, int channels) {
    static std::map<std::pair<int, int>, std::unique_ptr<CAnalysisState>> states;
    // A new key inserts a null pointer, which marks the state as not yet built.
    std::unique_ptr<CAnalysisState>& s = states[{seconds, channels}];
    if (!s) {
        s = std::make_unique<CAnalysisState>();
        CMemoryByteSource src(NoiseWave(seconds, channels));
        // The coefficients must be in place before FilterWave runs below.
        LoadStableCascade(*s, kStageCount);
        if (!s->ReadWave(src, "noise.wav").Ok() || !s->FilterWave()) {
            std::fprintf(stderr, "cannot set up the benchmark wave\n");
            std::abort();
        }
        s->m_bCoeffLoaded = 1;
        s->m_nDispMode = 2;
    }
    return *s;
}

} // namespace kestrin::bench
