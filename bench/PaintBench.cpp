// The window's repaint with a long wave on the wave display: 16-bit stereo noise at 44.1 kHz,
// 8 stable stages, painted through the recording surface exactly as the window paints it
// (the response, the filtering the picture needs, both wave charts). Two cases per length:
// - unchanged: nothing happened since the last paint (an expose, a resize step, a menu
//   opening over the view);
// - after a coefficient load: a coefficient file was just read (untimed), so the paint
//   filters anew what it draws.
// The lengths are 60 s, 10 minutes and one hour. The paint's cost must not grow with them.
// Last, the write command after such a paint, into memory: it filters the whole input on
// the stream's road, beside the encoding.
//
// Each case is timed around the paint (or the write) alone (manual time).

#include "AnalysisState.h"
#include "BufferSink.h"
#include "ByteSource.h"
#include "NoiseWave.h"
#include "RecordingSurface.h"
#include "ScratchFile.h"
#include "StableCascade.h"
#include "ViewPicture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace kestrin;
using namespace kestrin::bench;
using Clock = std::chrono::steady_clock;

// The two coefficient files, the stable cascade and its detuned twin (StableCascade.h), so
// that every load changes the coefficients. Made once, removed at exit.
const std::string& CoefficientFile(int which) {
    static std::string paths[2];
    if (paths[which].empty()) {
        const std::filesystem::path path =
            ScratchFile("paint-bench", "coeff" + std::to_string(which) + ".txt");
        if (!WriteStableCoefficients(path.string(), which)) {
            std::perror("coefficient file");
            std::abort();
        }
        paths[which] = path.string();
        static const bool cleanup = [] {
            std::atexit([] {
                for (const std::string& p : paths) {
                    if (!p.empty()) {
                        std::remove(p.c_str());
                    }
                }
            });
            return true;
        }();
        static_cast<void>(cleanup);
    }
    return paths[which];
}

// The window's state after reading the wave and loading coefficients, shown on the wave
// display and painted once: one per length, kept for the whole run (an hour of stereo takes
// 2.5 GB of input arrays).
CAnalysisState& PaintedState(int seconds) {
    static std::map<int, std::unique_ptr<CAnalysisState>> states;
    std::unique_ptr<CAnalysisState>& s = states[seconds];
    if (!s) {
        s = std::make_unique<CAnalysisState>();
        {
            const std::string bytes = MakeNoiseWave(seconds, 2);
            CMemoryByteSource src(bytes);
            if (!s->ReadWave(src, "noise.wav").Ok()) {
                std::fprintf(stderr, "cannot read the benchmark wave\n");
                std::abort();
            }
        }
        if (!s->LoadCoefficients(CoefficientFile(0)).Ok() || s->m_nStages != kStageCount) {
            std::fprintf(stderr, "cannot load the benchmark coefficients\n");
            std::abort();
        }
        s->m_bCoeffLoaded = 1;
        s->m_nDispMode = 2;
        CRecordingSurface dc;
        PaintAnalysisView(dc, *s);
    }
    return *s;
}

// Loads the coefficient file that the state does not hold now: every load is a change.
bool LoadOtherCoefficients(CAnalysisState& s) {
    static std::map<const CAnalysisState*, int> held; // 0 after PaintedState
    int& which = held[&s];
    which = 1 - which;
    return s.LoadCoefficients(CoefficientFile(which)).Ok();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Times each paint of the state of st's length (seconds of stereo); with load, each after a
// coefficient load (untimed) that changes what the paint draws.
void TimeRepaints(benchmark::State& st, bool load) {
    CAnalysisState& s = PaintedState(static_cast<int>(st.range(0)));
    CRecordingSurface dc;
    for (auto _ : st) {
        if (load && !LoadOtherCoefficients(s)) {
            st.SkipWithError("cannot load the coefficients");
            return;
        }
        dc.Clear();
        const Clock::time_point t0 = Clock::now();
        PaintAnalysisView(dc, s);
        st.SetIterationTime(Seconds(Clock::now() - t0));
        benchmark::DoNotOptimize(dc.Calls().data());
    }
    st.counters["frames"] = s.m_nSampleCount;
}

void BM_RepaintUnchanged(benchmark::State& st) {
    TimeRepaints(st, false);
}

void BM_RepaintAfterCoefficientLoad(benchmark::State& st) {
    TimeRepaints(st, true);
}

// The write command right after a coefficient load and its repaint (both untimed): the
// whole input filtered on the stream's road and the file's bytes into memory.
void BM_WriteAfterRepaint(benchmark::State& st) {
    CAnalysisState& s = PaintedState(static_cast<int>(st.range(0)));
    CBufferSink sink(44 + static_cast<std::size_t>(s.m_nSampleCount) * 4);
    CRecordingSurface dc;
    for (auto _ : st) {
        if (!LoadOtherCoefficients(s)) {
            st.SkipWithError("cannot load the coefficients");
            return;
        }
        dc.Clear();
        PaintAnalysisView(dc, s);
        sink.Rewind();
        const Clock::time_point t0 = Clock::now();
        const bool ok = s.WriteWave(sink, "out.wav").Ok();
        st.SetIterationTime(Seconds(Clock::now() - t0));
        if (!ok) {
            st.SkipWithError("the write failed");
            return;
        }
    }
    st.counters["frames"] = s.m_nSampleCount;
}

// The repaints' lengths: a minute, 10 minutes and an hour of stereo.
void RepaintLengths(benchmark::internal::Benchmark* b) {
    b->ArgName("seconds")->Arg(60)->Arg(600)->Arg(3600)->UseManualTime()->Unit(
        benchmark::kMicrosecond);
}

BENCHMARK(BM_RepaintUnchanged)->Apply(RepaintLengths);
BENCHMARK(BM_RepaintAfterCoefficientLoad)->Apply(RepaintLengths);
BENCHMARK(BM_WriteAfterRepaint)
    ->ArgName("seconds")
    ->Arg(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
