// One repaint of the wave display through the recording surface, and what a paint takes in
// memory beyond the wave's arrays.

#include "AnalysisState.h"
#include "ByteSource.h"
#include "LoadedState.h"
#include "NoiseWave.h"
#include "RecordingSurface.h"
#include "StableCascade.h"
#include "StepCounter.h"
#include "ViewPicture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace kestrin;
using namespace kestrin::bench;

// One repaint of the wave display, 8 stages: the response, the filtering of both channels
// and both wave charts drawn through the recording surface. Arguments: seconds of stereo.
void BM_PaintWaveDisplay(benchmark::State& st) {
    CAnalysisState& s = LoadedState(static_cast<int>(st.range(0)), 2);
    s.m_nStages = kStageCount;
    CRecordingSurface dc;
    for (auto _ : st) {
        dc.Clear();
        PaintAnalysisView(dc, s);
        benchmark::DoNotOptimize(dc.Calls().data());
    }
    SetStepCounter(st, Steps(s, 2));
}
BENCHMARK(BM_PaintWaveDisplay)
    ->ArgName("seconds")
    ->Arg(60)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond);

// The process's resident memory, in KiB: now, or the most since the last reset.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return -1;
}

bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// What one paint makes resident: the most resident memory during the paint less the memory
// before it. The first paint of a wave takes its output pair, zero pages that it touches
// only where it writes the head it draws; the size of the pair is reported beside.
void BM_PaintPeakMemory(benchmark::State& st) {
    const int seconds = static_cast<int>(st.range(0));
    CAnalysisState fresh;
    CMemoryByteSource src(NoiseWave(seconds, 2));
    if (!fresh.ReadWave(src, "noise.wav").Ok()) {
        st.SkipWithError("cannot read the wave");
        return;
    }
    LoadStableCascade(fresh, kStageCount);
    fresh.m_bCoeffLoaded = 1;
    fresh.m_nDispMode = 2;
    const double outputKiB =
        2.0 * static_cast<double>(fresh.m_nSampleCount + kOutputMargin) * sizeof(double) / 1024.0;
    CRecordingSurface dc;
    double first = 0.0;
    double repaint = 0.0;
    for (auto _ : st) {
        if (!ResetPeakMemory()) {
            st.SkipWithError("cannot reset the peak resident size");
            return;
        }
        const long before = StatusKiB("VmRSS");
        dc.Clear();
        PaintAnalysisView(dc, fresh);
        const long peak = StatusKiB("VmHWM");
        const double extra = static_cast<double>(peak - before);
        if (first == 0.0) {
            first = extra;
        } else {
            repaint = std::max(repaint, extra);
        }
    }
    st.counters["first_paint_kib"] = first;
    st.counters["repaint_kib"] = repaint;
    st.counters["output_pair_kib"] = outputKiB;
}
BENCHMARK(BM_PaintPeakMemory)->ArgName("seconds")->Arg(60)->Arg(600)->Iterations(5);

} // namespace
