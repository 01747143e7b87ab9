// The wave road's costs: filtering (the hot path, run on every repaint), reading and
// writing. The wave is 60 s of stereo 16-bit noise at 44.1 kHz, the cascade 8 stable
// stages.

#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeReference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace kestrin;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kFrames = 60 * kRate;

void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<std::uint16_t>(v >> 16));
}

const std::string& NoiseWave() {
    static const std::string bytes = [] {
        std::string s = "RIFF";
        const std::uint32_t data = kFrames * 4;
        Put32(s, 36 + data);
        s += "WAVEfmt ";
        Put32(s, 16);
        Put16(s, 1);
        Put16(s, 2);
        Put32(s, kRate);
        Put32(s, kRate * 4);
        Put16(s, 4);
        Put16(s, 16);
        s += "data";
        Put32(s, data);
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> noise(-20000, 20000);
        for (std::uint32_t i = 0; i < 2 * kFrames; ++i) {
            Put16(s, static_cast<std::uint16_t>(noise(rng)));
        }
        return s;
    }();
    return bytes;
}

// Eight stable sections: poles at radius 0.95 spread over the band, zeros on the circle.
void LoadCascade(CAnalysisState& s) {
    for (int i = 0; i < kStageCount; ++i) {
        const double angle = 0.2 + 0.35 * i;
        s.m_a0[i] = 0.05;
        s.m_a1[i] = -0.1 * std::cos(angle + 0.3);
        s.m_a2[i] = 0.05;
        s.m_b1[i] = -2.0 * 0.95 * std::cos(angle);
        s.m_b2[i] = 0.95 * 0.95;
    }
    s.m_nStages = kStageCount;
}

CAnalysisState& LoadedState() {
    static CAnalysisState state;
    static const bool loaded = [] {
        CMemoryByteSource src(NoiseWave());
        const bool ok = state.ReadWave(src, "noise.wav").Ok();
        LoadCascade(state);
        return ok && state.FilterWave();
    }();
    if (!loaded) {
        std::fprintf(stderr, "cannot set up the benchmark wave\n");
        std::abort();
    }
    return state;
}

void SetPerUnitCounter(benchmark::State& st, double units) {
    // Time for one evaluation of the difference equation (one sample, one stage, one
    // channel), printed in seconds with an SI prefix ("3.2ns").
    st.counters["per_sample_stage_channel"] = benchmark::Counter(
        units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FilterWave(benchmark::State& st) {
    CAnalysisState& s = LoadedState();
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.FilterWave());
        benchmark::ClobberMemory();
    }
    SetPerUnitCounter(st, double{kFrames} * kStageCount * 2);
}
BENCHMARK(BM_FilterWave)->Unit(benchmark::kMillisecond);

void BM_FilterWaveReference(benchmark::State& st) {
    CAnalysisState& s = LoadedState();
    for (auto _ : st) {
        ReferenceOutput out = FilterWaveReference(s);
        benchmark::DoNotOptimize(out.left.data());
    }
    SetPerUnitCounter(st, double{kFrames} * kStageCount * 2);
}
BENCHMARK(BM_FilterWaveReference)->Unit(benchmark::kMillisecond);

void BM_ReadWaveMemory(benchmark::State& st) {
    const std::string& bytes = NoiseWave();
    for (auto _ : st) {
        CAnalysisState s;
        CMemoryByteSource src(bytes);
        benchmark::DoNotOptimize(s.ReadWave(src, "noise.wav"));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadWaveMemory)->Unit(benchmark::kMillisecond);

std::filesystem::path ScratchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("kestrin-bench-") + std::to_string(::getpid()) + "-" + name);
}

void BM_ReadWaveFile(benchmark::State& st) {
    const std::string& bytes = NoiseWave();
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
BENCHMARK(BM_ReadWaveFile)->Unit(benchmark::kMillisecond);

void BM_WriteWaveMemory(benchmark::State& st) {
    CAnalysisState& s = LoadedState();
    for (auto _ : st) {
        CMemoryByteSink sink;
        benchmark::DoNotOptimize(s.WriteWave(sink, "out.wav"));
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(NoiseWave().size()));
}
BENCHMARK(BM_WriteWaveMemory)->Unit(benchmark::kMillisecond);

// To a file beside the target, synced, then renamed over it.
void BM_WriteWaveFile(benchmark::State& st) {
    CAnalysisState& s = LoadedState();
    const std::filesystem::path path = ScratchFile("out.wav");
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.WriteWave(path.string()));
    }
    std::filesystem::remove(path);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(NoiseWave().size()));
}
BENCHMARK(BM_WriteWaveFile)->Unit(benchmark::kMillisecond);

} // namespace
