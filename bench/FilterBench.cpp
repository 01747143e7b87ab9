// Filtering, the hot path run on every repaint: CAnalysisState::FilterWave on each cascade
// path and on the automatic choice, and the plain reference cascade of the tests, on the
// benchmarks' noise wave through up to 8 stable stages.

#include "AnalysisState.h"
#include "CascadePathChoice.h"
#include "CascadeReference.h"
#include "LoadedState.h"
#include "StepCounter.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

using namespace kestrin;
using namespace kestrin::bench;

// Arguments: stages, channels, path (-1 automatic, else a CascadePath), seconds. Wall-clock
// time, since a path may use a second thread.
void BM_FilterWave(benchmark::State& st) {
    const int stages = static_cast<int>(st.range(0));
    const int channels = static_cast<int>(st.range(1));
    const CPathChoice choice(st.range(2));
    if (!choice.Ok()) {
        st.SkipWithError("this machine cannot run the path");
        return;
    }
    CAnalysisState& s = LoadedState(static_cast<int>(st.range(3)), channels);
    s.m_nStages = stages;
    std::optional<CascadePath> taken;
    CascadeOptions options = choice.Options();
    options.taken = &taken;
    s.SetCascadeOptions(options);
    st.SetLabel(PathName(choice.Path()));
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.FilterWave());
        benchmark::ClobberMemory();
    }
    s.SetCascadeOptions({}); // the shared wave's other benchmarks take the automatic choice
    if (taken != choice.Path()) {
        st.SkipWithError("the filtering took another path than its label's");
        return;
    }
    SetStepCounter(st, Steps(s, channels));
    st.counters["frames"] = s.m_nSampleCount;
}
BENCHMARK(BM_FilterWave)
    ->ArgNames({"stages", "channels", "path", "seconds"})
    ->ArgsProduct({{1, 2, 8}, {1, 2}, {-1, 0, 1, 2, 3, 4}, {60}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Filtering alone on the write command's wave (WaveIoBench.cpp), for its floor.
BENCHMARK(BM_FilterWave)
    ->ArgNames({"stages", "channels", "path", "seconds"})
    ->Args({8, 2, -1, 600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The stage-by-stage reference of the tests, with its fresh working arrays every run.
void BM_FilterWaveReference(benchmark::State& st) {
    CAnalysisState& s = LoadedState(60, 2);
    s.m_nStages = kStageCount;
    for (auto _ : st) {
        ReferenceOutput out = FilterWaveReference(s);
        benchmark::DoNotOptimize(out.left.data());
    }
    SetStepCounter(st, Steps(s, 2));
}
BENCHMARK(BM_FilterWaveReference)->Unit(benchmark::kMillisecond);

} // namespace
