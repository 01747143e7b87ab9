// The straightforward loop, the peer that every cascade path is measured against: one stage
// of one channel at a time over the whole wave, in place, each output the reference's
// difference equation (CascadeReference.h); then the clip. It gives the same bits as
// FilterWave, which the benchmark checks against the reference before it times anything.

#include "AnalysisState.h"
#include "CascadeReference.h"
#include "LoadedState.h"
#include "StepCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace kestrin;
using namespace kestrin::bench;

void Straightforward(const double* in, double* out, std::size_t n, const CAnalysisState& s,
                     double limit) {
    std::fill(out, out + n, 0.0);
    for (int stage = 0; stage < s.m_nStages && n > 2; ++stage) {
        const ReferenceSection q = ReferenceSectionOf(s, stage);
        const double* x = stage == 0 ? in : out;
        double x2 = x[0];
        double x1 = x[1];
        double y2 = 0.0;
        double y1 = 0.0;
        for (std::size_t k = 2; k < n; ++k) {
            const double xk = x[k];
            const double y = q.Output(xk, x1, x2, y1, y2);
            out[k] = y;
            x2 = x1;
            x1 = xk;
            y2 = y1;
            y1 = y;
        }
        out[0] = 0.0;
        out[1] = 0.0;
    }
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = ReferenceClip(out[k], limit);
    }
}

// Whether the loop's output of the state's wave is the reference's, bit for bit; asked once
// per stage count and channel count.
bool SameAsReference(const CAnalysisState& s, int channels, const std::vector<double>& left,
                     const std::vector<double>& right) {
    static std::set<std::pair<int, int>> checked;
    if (checked.count({s.m_nStages, channels}) != 0) {
        return true;
    }
    const ReferenceOutput ref = FilterWaveReference(s);
    const std::size_t bytes = left.size() * sizeof(double);
    const bool same = std::memcmp(left.data(), ref.left.data(), bytes) == 0 &&
                      (channels == 1 || std::memcmp(right.data(), ref.right.data(), bytes) == 0);
    if (same) {
        checked.insert({s.m_nStages, channels});
    }
    return same;
}

void BM_StraightforwardLoop(benchmark::State& st) {
    const int stages = static_cast<int>(st.range(0));
    const int channels = static_cast<int>(st.range(1));
    CAnalysisState& s = LoadedState(60, channels);
    s.m_nStages = stages;
    const auto n = static_cast<std::size_t>(s.m_nSampleCount);
    const double limit = ReferenceFullScale(s.m_nBitsPerSample);
    std::vector<double> left(n);
    std::vector<double> right(n);
    Straightforward(s.m_pInL.data(), left.data(), n, s, limit);
    Straightforward(s.m_pInR.data(), right.data(), n, s, limit);
    if (!SameAsReference(s, channels, left, right)) {
        st.SkipWithError("the loop's output is not the reference's");
        return;
    }
    for (auto _ : st) {
        Straightforward(s.m_pInL.data(), left.data(), n, s, limit);
        if (channels == 2) {
            Straightforward(s.m_pInR.data(), right.data(), n, s, limit);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    SetStepCounter(st, Steps(s, channels));
}
BENCHMARK(BM_StraightforwardLoop)
    ->ArgNames({"stages", "channels"})
    ->ArgsProduct({{1, 2, 8}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
