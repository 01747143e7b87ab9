// Reading and writing the benchmarks' noise wave: from a file in the page cache and from
// memory, into memory and into a file synced to the disk, and the write command as the
// window runs it (after a paint, the wave filtered beside its writing and the file written,
// synced and renamed into place).

#include "AnalysisState.h"
#include "BufferSink.h"
#include "ByteSource.h"
#include "CascadePathChoice.h"
#include "LoadedState.h"
#include "NoiseWave.h"
#include "ScratchFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace {

using namespace kestrin;
using namespace kestrin::bench;

// Arguments: seconds of stereo. A fresh state each time, as reading a new file in the window.
void BM_ReadWaveFile(benchmark::State& st) {
    const std::string& bytes = NoiseWave(static_cast<int>(st.range(0)), 2);
    const std::filesystem::path path = ScratchFile("bench", "in.wav");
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
    const std::filesystem::path path = ScratchFile("bench", "out.wav");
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
// The write command as the window runs it after a change of the coefficients: the paint
// filters what it draws, then the write filters the whole wave on the stream's road and
// writes the file, synced and renamed into place. Each run nudges the last stage by one unit
// in the last place, so that every paint has new coefficients. Arguments: seconds of stereo;
// where (0: the temporary directory, on the disk; 1: /dev/shm, a file system in memory); the
// road (0: filtering and writing on one thread; 1: the stream's own choice, the blocks
// filtered on a worker beside their writing where the machine has the threads).
void BM_WriteCommand(benchmark::State& st) {
    const int seconds = static_cast<int>(st.range(0));
    CAnalysisState& s = LoadedState(seconds, 2);
    s.m_nStages = kStageCount;
    std::filesystem::path path = ScratchFile("bench", "command.wav");
    if (st.range(1) == 1) {
        std::error_code error;
        if (!std::filesystem::is_directory("/dev/shm", error)) {
            st.SkipWithError("no /dev/shm on this machine");
            return;
        }
        path = std::filesystem::path("/dev/shm") / path.filename();
    }
    const StreamThreads threads = st.range(2) == 1 ? StreamThreads::Beside : StreamThreads::One;
    st.SetLabel(std::string(PathName(SelectedCascadePath())) +
                (threads == StreamThreads::Beside ? ", beside" : ", one after the other"));
    const double a0 = s.m_a0[kStageCount - 1];
    bool nudged = false;
    for (auto _ : st) {
        nudged = !nudged;
        s.m_a0[kStageCount - 1] =
            nudged ? std::nextafter(a0, std::numeric_limits<double>::infinity()) : a0;
        benchmark::DoNotOptimize(s.FilterWaveForPicture(static_cast<std::size_t>(s.m_nWavePoints)));
        benchmark::DoNotOptimize(s.WriteWave(path.string(), threads));
    }
    s.m_a0[kStageCount - 1] = a0;
    std::filesystem::remove(path);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                         static_cast<std::int64_t>(NoiseWave(seconds, 2).size()));
}
BENCHMARK(BM_WriteCommand)
    ->ArgNames({"seconds", "memory_fs", "beside"})
    ->ArgsProduct({{600}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
