// The analysis views in the window with an hour of stereo at 44.1 kHz and 8 stable stages,
// drawn through the recording surface as the window draws them, from the values its
// CAnalysisViews keeps (computed once before the timing, as the first paint after a change
// computes them):
// - a repaint of each of the six views, nothing changed since the last paint;
// - a zoom step (the wheel's notch, alternately in and out) and a pan step (a drag of 10
//   units) of the wave and the frequency views, each with the paint that shows it; the
//   frequency view also at its deepest zoom, where its grid is the largest;
// - a read of 10 minutes of stereo with the summary it builds for the wave view and without
//   it, taking turns; and the summary's own work from float blocks as the model's reader
//   hands them.
// Each case is timed around the paint (or the step and the paint, or the read, or the
// summary) alone (manual time).

#include "AnalysisState.h"
#include "AnalysisViews.h"
#include "ByteSource.h"
#include "LoadedState.h"
#include "NoiseWave.h"
#include "RecordingSurface.h"
#include "WaveSummary.h"
#include "WaveView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace kestrin;
using namespace kestrin::bench;
using Clock = std::chrono::steady_clock;

constexpr int kHour = 3600;
const PlotRect kArea{0, 0, 1280, 900};

const AnalysisView kViews[] = {AnalysisView::Frequency, AnalysisView::Impulse,  AnalysisView::Step,
                               AnalysisView::PoleZero,  AnalysisView::Spectrum, AnalysisView::Wave};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The hour of stereo and the window's kept values, every view painted once.
struct Window {
    CAnalysisState& state = LoadedState(kHour, 2);
    CAnalysisViews views;
    Window() {
        views.SetStateWaveName("noise.wav");
        AnalysisViewSettings settings;
        for (const AnalysisView v : kViews) {
            settings.view = v;
            CRecordingSurface dc;
            views.Paint(dc, state, settings, kArea);
        }
    }
};

Window& TheWindow() {
    static Window w;
    return w;
}

void BM_AnalysisRepaint(benchmark::State& st) {
    Window& w = TheWindow();
    AnalysisViewSettings settings;
    settings.view = kViews[st.range(0)];
    CRecordingSurface dc;
    for (auto _ : st) {
        dc.Clear();
        const Clock::time_point t0 = Clock::now();
        w.views.Paint(dc, w.state, settings, kArea);
        st.SetIterationTime(Seconds(Clock::now() - t0));
        benchmark::DoNotOptimize(dc.Calls().data());
    }
    st.counters["frames"] = w.state.m_nSampleCount;
}

// A step of the view, then the paint that shows it. range(0): 0 the wave view, 1 the
// frequency view; range(1): 0 a zoom step, 1 a pan step; range(2): 1 starts at the deepest
// zoom.
void BM_AnalysisStep(benchmark::State& st) {
    Window& w = TheWindow();
    const bool wave = st.range(0) == 0;
    const bool pan = st.range(1) == 1;
    const bool deep = st.range(2) == 1;
    AnalysisViewSettings settings;
    settings.view = wave ? AnalysisView::Wave : AnalysisView::Frequency;
    const double seconds = static_cast<double>(w.state.m_nSampleCount) / kNoiseRate;
    const int x = kArea.w / 3;
    const auto zoom = [&](double factor) {
        if (wave) {
            ZoomTime(settings, seconds, kNoiseRate, kArea, x, factor);
        } else {
            ZoomFrequency(settings, w.state.m_fs, kArea, x, factor);
        }
    };
    // Start a little way in, so that both ways have room; deep: the frequency view at a
    // fiftieth of its axis, where each step asks for a new grid of 100 000 to 128 000 points
    // (the largest it takes short of its cap, beyond which a step keeps the grid it has).
    zoom(deep ? 0.02 : 0.5);
    CRecordingSurface dc;
    w.views.Paint(dc, w.state, settings, kArea);
    int k = 0;
    for (auto _ : st) {
        dc.Clear();
        const Clock::time_point t0 = Clock::now();
        const int sign = (k++ % 2 == 0) ? 1 : -1;
        if (pan) {
            if (wave) {
                PanTime(settings, seconds, kArea, 10 * sign);
            } else {
                PanFrequency(settings, w.state.m_fs, kArea, 10 * sign);
            }
        } else {
            zoom(sign > 0 ? 0.8 : 1.25);
        }
        w.views.Paint(dc, w.state, settings, kArea);
        st.SetIterationTime(Seconds(Clock::now() - t0));
        benchmark::DoNotOptimize(dc.Calls().data());
    }
}

// Ten minutes of stereo read from memory, as the read command reads it, with the summary
// the read builds for the wave view and without it, the two reads taking turns (which goes
// first alternating) so that a loaded machine slows both alike. The time is the read with
// the summary; the counters give the median of each and what the summary adds, the median
// over the pairs of each pair's own share in percent of its read without it (one pair
// disturbed by the machine's other work moves a mean, not the median).
void BM_ReadTenMinutes(benchmark::State& st) {
    const std::string& bytes = NoiseWave(600, 2);
    std::vector<double> with;
    std::vector<double> without;
    std::vector<double> added;
    int k = 0;
    for (auto _ : st) {
        double pair[2] = {0.0, 0.0}; // without, with
        for (int turn = 0; turn < 2; ++turn) {
            const bool summarise = (turn + k) % 2 == 0;
            auto s = std::make_unique<CAnalysisState>();
            s->SetSummariseReads(summarise);
            CMemoryByteSource src(bytes);
            const Clock::time_point t0 = Clock::now();
            const bool ok = s->ReadWave(src, "noise.wav").Ok();
            const Clock::duration d = Clock::now() - t0;
            if (!ok || (s->InputSummaries() != nullptr) != summarise) {
                st.SkipWithError("cannot read the wave");
                return;
            }
            pair[summarise ? 1 : 0] = Seconds(d);
        }
        ++k;
        without.push_back(pair[0]);
        with.push_back(pair[1]);
        added.push_back(100.0 * (pair[1] - pair[0]) / pair[0]);
        st.SetIterationTime(pair[1]);
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty()) {
            return 0.0;
        }
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    st.counters["with_ms"] = 1e3 * median(with);
    st.counters["without_ms"] = 1e3 * median(without);
    st.counters["added_pct"] = median(added);
}

// The summary's own work on the same samples as floats, appended in blocks of 16384 frames
// as a reader that hands out floats would (the model's reader), each block just copied
// (untimed: the read's own work), its room made from the header's length first.
void BM_SummaryOfTenMinutes(benchmark::State& st) {
    auto s = std::make_unique<CAnalysisState>();
    CMemoryByteSource src(NoiseWave(600, 2));
    if (!s->ReadWave(src, "noise.wav").Ok()) {
        st.SkipWithError("cannot read the wave");
        return;
    }
    const auto n = static_cast<std::size_t>(s->m_nSampleCount);
    std::vector<float> channels[2];
    for (int c = 0; c < 2; ++c) {
        const double* from = c == 0 ? s->m_pInL.data() : s->m_pInR.data();
        channels[c].assign(from, from + n);
    }
    constexpr std::size_t kBlock = 16384;
    std::vector<float> block(kBlock);
    for (auto _ : st) {
        CWaveSummary summaries[2];
        Clock::duration spent{};
        Clock::time_point t0 = Clock::now();
        for (CWaveSummary& summary : summaries) {
            summary.Reserve(n);
        }
        spent += Clock::now() - t0;
        for (std::size_t at = 0; at < n; at += kBlock) {
            const std::size_t m = std::min(kBlock, n - at);
            for (int c = 0; c < 2; ++c) {
                std::copy_n(channels[c].data() + at, m, block.data());
                t0 = Clock::now();
                summaries[c].Append(std::span<const float>(block).first(m));
                spent += Clock::now() - t0;
            }
        }
        st.SetIterationTime(Seconds(spent));
        benchmark::DoNotOptimize(summaries[0].Frames() + summaries[1].Frames());
    }
}

BENCHMARK(BM_AnalysisRepaint)
    ->ArgName("view")
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisStep)
    ->ArgNames({"wave0_freq1", "zoom0_pan1", "deep"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);
BENCHMARK(BM_SummaryOfTenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
