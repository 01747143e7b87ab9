// The wave road's costs, each measured on data made here: filtering (the hot path, run on
// every repaint) on each cascade path against the straightforward loop, reading and writing,
// one paint of the wave display, and what a paint takes in memory. The waves are 16-bit
// noise at 44.1 kHz; the cascade is up to 8 stable stages. bench/run.sh runs this with the
// peers (scipy, SoX) and prints the table of the README.
//
// Counters: "ns_per_step" is the time of one evaluation of the difference equation (one
// sample, one stage, one channel of the wave: a mono wave counts one channel).

#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeKernel.h"
#include "CascadeReference.h"
#ifdef KESTRIN_BENCH_PAINT
#include "RecordingSurface.h"
#include "ViewPicture.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using namespace kestrin;

constexpr std::uint32_t kRate = 44100;

void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A canonical 16-bit wave of noise, kept for the whole run.
const std::string& NoiseWave(int seconds, int channels) {
    static std::map<std::pair<int, int>, std::string> waves;
    std::string& s = waves[{seconds, channels}];
    if (s.empty()) {
        const std::uint32_t frames = static_cast<std::uint32_t>(seconds) * kRate;
        const std::uint32_t align = 2 * static_cast<std::uint32_t>(channels);
        const std::uint32_t data = frames * align;
        s = "RIFF";
        Put32(s, 36 + data);
        s += "WAVEfmt ";
        Put32(s, 16);
        Put16(s, 1);
        Put16(s, static_cast<std::uint16_t>(channels));
        Put32(s, kRate);
        Put32(s, kRate * align);
        Put16(s, static_cast<std::uint16_t>(align));
        Put16(s, 16);
        s += "data";
        Put32(s, data);
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> noise(-20000, 20000);
        s.reserve(s.size() + data);
        for (std::uint32_t i = 0; i < frames * static_cast<std::uint32_t>(channels); ++i) {
            Put16(s, static_cast<std::uint16_t>(noise(rng)));
        }
    }
    return s;
}

// Eight stable sections: poles at radius 0.95 spread over the band, zeros on the circle.
void LoadCascade(CAnalysisState& s, int count) {
    for (int i = 0; i < kStageCount; ++i) {
        const double angle = 0.2 + 0.35 * i;
        s.m_a0[i] = 0.05;
        s.m_a1[i] = -0.1 * std::cos(angle + 0.3);
        s.m_a2[i] = 0.05;
        s.m_b1[i] = -2.0 * 0.95 * std::cos(angle);
        s.m_b2[i] = 0.95 * 0.95;
    }
    s.m_nStages = count;
}

// A state with the wave read and filtered once (so that its output pair exists), one per
// length and channel count, kept for the whole run.
CAnalysisState& LoadedState(int seconds, int channels) {
    static std::map<std::pair<int, int>, std::unique_ptr<CAnalysisState>> states;
    std::unique_ptr<CAnalysisState>& s = states[{seconds, channels}];
    if (!s) {
        s = std::make_unique<CAnalysisState>();
        CMemoryByteSource src(NoiseWave(seconds, channels));
        LoadCascade(*s, kStageCount);
        if (!s->ReadWave(src, "noise.wav").Ok() || !s->FilterWave()) {
            std::fprintf(stderr, "cannot set up the benchmark wave\n");
            std::abort();
        }
        s->m_bCoeffLoaded = 1;
        s->m_nDispMode = 2;
    }
    return *s;
}

void SetStepCounter(benchmark::State& st, double steps) {
    st.counters["ns_per_step"] = benchmark::Counter(
        steps * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    st.counters["steps"] = steps;
}

double Steps(const CAnalysisState& s, int channels) {
    return static_cast<double>(s.m_nSampleCount) * s.m_nStages * channels;
}

// The paths by the numbers of the benchmarks' arguments: -1 the automatic choice, otherwise
// the CascadePath of that value.
const char* PathName(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        return "portable";
    case CascadePath::Avx2:
        return "avx2";
    case CascadePath::Avx2TwoThreads:
        return "avx2-two-threads";
    case CascadePath::Avx512:
        return "avx512";
    case CascadePath::Avx512TwoThreads:
        return "avx512-two-threads";
    }
    return "unknown";
}

constexpr CascadePath kPaths[] = {CascadePath::Scalar, CascadePath::Avx2,
                                  CascadePath::Avx2TwoThreads, CascadePath::Avx512,
                                  CascadePath::Avx512TwoThreads};

// Forces the path of the argument for the benchmark's lifetime; false when this machine
// cannot run it.
class CPathChoice {
public:
    explicit CPathChoice(std::int64_t arg) {
        if (arg < 0) {
            ForceCascadePath(std::nullopt);
            m_path = SelectedCascadePath();
            m_ok = true;
        } else {
            m_path = static_cast<CascadePath>(arg);
            m_ok = CascadePathSupported(m_path);
            if (m_ok) {
                ForceCascadePath(m_path);
            }
        }
    }
    ~CPathChoice() { ForceCascadePath(std::nullopt); }
    CPathChoice(const CPathChoice&) = delete;
    CPathChoice& operator=(const CPathChoice&) = delete;
    bool Ok() const { return m_ok; }
    CascadePath Path() const { return m_path; }

private:
    CascadePath m_path = CascadePath::Scalar;
    bool m_ok = false;
};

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
    st.SetLabel(PathName(choice.Path()));
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.FilterWave());
        benchmark::ClobberMemory();
    }
    SetStepCounter(st, Steps(s, channels));
    st.counters["frames"] = s.m_nSampleCount;
}
BENCHMARK(BM_FilterWave)
    ->ArgNames({"stages", "channels", "path", "seconds"})
    ->ArgsProduct({{1, 2, 8}, {1, 2}, {-1, 0, 1, 2, 3, 4}, {60}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The straightforward loop: one stage of one channel at a time over the whole wave, in
// place, the difference equation as written; then the clip. Same bits as FilterWave.
void Straightforward(const double* in, double* out, std::size_t n, const CAnalysisState& s,
                     double limit) {
    std::fill(out, out + n, 0.0);
    for (int stage = 0; stage < s.m_nStages && n > 2; ++stage) {
        const double a0 = s.m_a0[stage];
        const double a1 = s.m_a1[stage];
        const double a2 = s.m_a2[stage];
        const double b1 = s.m_b1[stage];
        const double b2 = s.m_b2[stage];
        const double* x = stage == 0 ? in : out;
        double x2 = x[0];
        double x1 = x[1];
        double y2 = 0.0;
        double y1 = 0.0;
        for (std::size_t k = 2; k < n; ++k) {
            const double xk = x[k];
            const double y = a2 * x2 + a1 * x1 + a0 * xk - b2 * y2 - b1 * y1;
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
        double v = out[k];
        if (v > limit) {
            v = limit;
        }
        if (v < -limit) {
            v = -limit;
        }
        out[k] = v;
    }
}

void BM_StraightforwardLoop(benchmark::State& st) {
    const int stages = static_cast<int>(st.range(0));
    const int channels = static_cast<int>(st.range(1));
    CAnalysisState& s = LoadedState(60, channels);
    s.m_nStages = stages;
    const auto n = static_cast<std::size_t>(s.m_nSampleCount);
    std::vector<double> left(n);
    std::vector<double> right(n);
    for (auto _ : st) {
        Straightforward(s.m_pInL.data(), left.data(), n, s, 32767.0);
        if (channels == 2) {
            Straightforward(s.m_pInR.data(), right.data(), n, s, 32767.0);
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

// The machine's own limits for the difference equation: the latency of one recursion (a
// multiply, then a subtract on its result: y = c - b*y, the shape of "... - b1*y[k-1]") and
// the time of one double multiplication when as many run side by side as the widest unit
// allows. A bit-exact cascade of N frames cannot take less than N times the first.
void BM_ChainLatency(benchmark::State& st) {
    double y = 1.0;
    const double b = 0.5;
    const double c = 0.25;
    constexpr int kSteps = 1 << 20;
    for (auto _ : st) {
        for (int i = 0; i < kSteps; ++i) {
            y = c - b * y;
#if defined(__x86_64__)
            __asm__ volatile("" : "+x"(y)); // kept in its register, not folded away
#else
            benchmark::DoNotOptimize(y);
#endif
        }
    }
    benchmark::DoNotOptimize(y);
    st.counters["ns_per_step"] = benchmark::Counter(
        kSteps * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainLatency);

#if defined(__x86_64__)
__attribute__((target("avx2"))) double Multiplies(long n) {
    __m256d a0 = _mm256_set1_pd(1.0), a1 = _mm256_set1_pd(1.1), a2 = _mm256_set1_pd(1.2);
    __m256d a3 = _mm256_set1_pd(1.3), a4 = _mm256_set1_pd(1.4), a5 = _mm256_set1_pd(1.5);
    __m256d a6 = _mm256_set1_pd(1.6), a7 = _mm256_set1_pd(1.7), a8 = _mm256_set1_pd(1.8);
    __m256d a9 = _mm256_set1_pd(1.9);
    const __m256d m = _mm256_set1_pd(0.9999999);
    for (long i = 0; i < n; ++i) {
        a0 = _mm256_mul_pd(a0, m);
        a1 = _mm256_mul_pd(a1, m);
        a2 = _mm256_mul_pd(a2, m);
        a3 = _mm256_mul_pd(a3, m);
        a4 = _mm256_mul_pd(a4, m);
        a5 = _mm256_mul_pd(a5, m);
        a6 = _mm256_mul_pd(a6, m);
        a7 = _mm256_mul_pd(a7, m);
        a8 = _mm256_mul_pd(a8, m);
        a9 = _mm256_mul_pd(a9, m);
        __asm__ volatile(""
                         : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6),
                           "+x"(a7), "+x"(a8), "+x"(a9));
    }
    const __m256d s =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                      _mm256_add_pd(_mm256_add_pd(a4, a5),
                                    _mm256_add_pd(_mm256_add_pd(a6, a7), _mm256_add_pd(a8, a9))));
    return _mm256_cvtsd_f64(s);
}

void BM_MultiplyThroughput(benchmark::State& st) {
    if (!CascadePathSupported(CascadePath::Avx2)) {
        st.SkipWithError("no AVX2 on this machine");
        return;
    }
    constexpr long kRounds = 1 << 18;
    for (auto _ : st) {
        benchmark::DoNotOptimize(Multiplies(kRounds));
    }
    // Ten four-lane multiplies a round: the time of one double multiplication.
    st.counters["ns_per_multiply"] =
        benchmark::Counter(kRounds * 40 * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_MultiplyThroughput);
#endif

std::filesystem::path ScratchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("kestrin-bench-") + std::to_string(::getpid()) + "-" + name);
}

// Arguments: seconds of stereo. A fresh state each time, as reading a new file in the window.
void BM_ReadWaveFile(benchmark::State& st) {
    const std::string& bytes = NoiseWave(static_cast<int>(st.range(0)), 2);
    const std::filesystem::path path = ScratchFile("in.wav");
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    for (auto _ : st) {
        CAnalysisState s;
        benchmark::DoNotOptimize(s.ReadWave(path.string()));
    }
    std::filesystem::remove(path);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadWaveFile)->ArgName("seconds")->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_ReadWaveMemory(benchmark::State& st) {
    const std::string& bytes = NoiseWave(static_cast<int>(st.range(0)), 2);
    for (auto _ : st) {
        CAnalysisState s;
        CMemoryByteSource src(bytes);
        benchmark::DoNotOptimize(s.ReadWave(src, "noise.wav"));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadWaveMemory)->ArgName("seconds")->Arg(600)->Unit(benchmark::kMillisecond);

// Bytes into a buffer taken once, so that only the writer is measured, not the growth of a
// string by fresh pages.
class CBufferSink final : public CByteSink {
public:
    explicit CBufferSink(std::size_t capacity) : m_bytes(capacity) {}
    bool Write(const void* src, std::size_t n) override {
        if (n > m_bytes.size() - m_used) {
            m_failed = true;
            return false;
        }
        std::memcpy(m_bytes.data() + m_used, src, n);
        m_used += n;
        return true;
    }
    bool Failed() const override { return m_failed; }
    std::string FailureReason() const override { return m_failed ? "full" : ""; }
    void Rewind() { m_used = 0; }

private:
    std::vector<char> m_bytes;
    std::size_t m_used = 0;
    bool m_failed = false;
};

void BM_WriteWaveMemory(benchmark::State& st) {
    const int seconds = static_cast<int>(st.range(0));
    CAnalysisState& s = LoadedState(seconds, 2);
    CBufferSink sink(NoiseWave(seconds, 2).size());
    for (auto _ : st) {
        sink.Rewind();
        benchmark::DoNotOptimize(s.WriteWave(sink, "out.wav"));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(NoiseWave(seconds, 2).size()));
}
BENCHMARK(BM_WriteWaveMemory)->ArgName("seconds")->Arg(600)->Unit(benchmark::kMillisecond);

// To a file beside the target, synced to the disk, then renamed over it: the disk's own
// speed bounds this one.
void BM_WriteWaveFile(benchmark::State& st) {
    const int seconds = static_cast<int>(st.range(0));
    CAnalysisState& s = LoadedState(seconds, 2);
    const std::filesystem::path path = ScratchFile("out.wav");
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.WriteWave(path.string()));
    }
    std::filesystem::remove(path);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(NoiseWave(seconds, 2).size()));
}
BENCHMARK(BM_WriteWaveFile)
    ->ArgName("seconds")
    ->Arg(60)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The write command on a wave whose output is not yet filtered: the filtering to completion,
// then the file written, synced and renamed into place. Arguments: seconds of stereo, where
// (0: the temporary directory, on the disk; 1: /dev/shm, a file system in memory).
void BM_WriteCommand(benchmark::State& st) {
    const int seconds = static_cast<int>(st.range(0));
    CAnalysisState& s = LoadedState(seconds, 2);
    s.m_nStages = kStageCount;
    std::filesystem::path path = ScratchFile("command.wav");
    if (st.range(1) == 1) {
        std::error_code error;
        if (!std::filesystem::is_directory("/dev/shm", error)) {
            st.SkipWithError("no /dev/shm on this machine");
            return;
        }
        path = std::filesystem::path("/dev/shm") / path.filename();
    }
    st.SetLabel(PathName(SelectedCascadePath()));
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.FilterWave());
        benchmark::DoNotOptimize(s.WriteWave(path.string()));
    }
    std::filesystem::remove(path);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(NoiseWave(seconds, 2).size()));
}
BENCHMARK(BM_WriteCommand)
    ->ArgNames({"seconds", "memory_fs"})
    ->ArgsProduct({{600}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Filtering alone on the same wave, for the write command's floor.
BENCHMARK(BM_FilterWave)
    ->ArgNames({"stages", "channels", "path", "seconds"})
    ->Args({8, 2, -1, 600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef KESTRIN_BENCH_PAINT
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

// What one paint takes beyond the wave's input and output arrays: the most resident memory
// during the paint less the memory before it. The first paint of a wave also takes its
// output pair; that is counted apart.
void BM_PaintPeakMemory(benchmark::State& st) {
    const int seconds = static_cast<int>(st.range(0));
    CAnalysisState fresh;
    CMemoryByteSource src(NoiseWave(seconds, 2));
    if (!fresh.ReadWave(src, "noise.wav").Ok()) {
        st.SkipWithError("cannot read the wave");
        return;
    }
    LoadCascade(fresh, kStageCount);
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
            first = extra - outputKiB;
        } else {
            repaint = std::max(repaint, extra);
        }
    }
    st.counters["first_paint_beyond_output_kib"] = first;
    st.counters["repaint_kib"] = repaint;
    st.counters["output_pair_kib"] = outputKiB;
}
BENCHMARK(BM_PaintPeakMemory)->ArgName("seconds")->Arg(60)->Arg(600)->Iterations(5);
#endif

} // namespace

// Google Benchmark's main, with what the table needs to know of this machine and build in
// the report's context.
int main(int argc, char** argv) {
    std::string paths;
    for (const kestrin::CascadePath path : kPaths) {
        if (kestrin::CascadePathSupported(path)) {
            paths += std::string(paths.empty() ? "" : " ") + PathName(path);
        }
    }
    benchmark::AddCustomContext("cascade_paths", paths);
    benchmark::AddCustomContext("cascade_selected", PathName(kestrin::SelectedCascadePath()));
    benchmark::AddCustomContext("two_thread_frames",
                                std::to_string(kestrin::CascadeTwoThreadFrames()));
    benchmark::AddCustomContext("hardware_threads",
                                std::to_string(std::thread::hardware_concurrency()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
