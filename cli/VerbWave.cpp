// filter and info: the wave road without a window.

#include "AnalysisState.h"
#include "CliCommon.h"
#include "Verbs.h"

#include <cstdio>

namespace kestrin::cli {

// The window's road, step by step: a fresh view state, the load command (which confirms
// the coefficients even when the window would stay silent about a bad file; here that is
// an error), the read command, one repaint (response, then filtering), the write command.
// The output file is touched only by the last step, and only when it succeeds.
int RunFilter(const Args& args) {
    if (args.size() != 3) {
        return UsageError("filter takes a coefficient file, an input and an output wave file");
    }
    CAnalysisState state;
    if (const CoeffLoadResult r = state.LoadCoefficients(args[0]); !r.Ok()) {
        return Fail(r.message);
    }
    state.m_bCoeffLoaded = 1;
    if (const WaveReadResult r = state.ReadWave(args[1]); !r.Ok()) {
        return Fail(r.message);
    }
    state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    if (!state.FilterWave()) {
        return Fail("cannot filter wave file '" + args[1] + "': out of memory");
    }
    if (const WaveWriteResult r = state.WriteWave(args[2]); !r.Ok()) {
        return Fail(r.message);
    }
    return kExitOk;
}

int RunInfo(const Args& args) {
    if (args.size() != 1) {
        return UsageError("info takes exactly one wave file");
    }
    CAnalysisState state;
    if (const WaveReadResult r = state.ReadWave(args[0]); !r.Ok()) {
        return Fail(r.message);
    }
    std::printf("channels=%d\n"
                "samples_per_sec=%d\n"
                "avg_bytes_per_sec=%d\n"
                "block_align=%d\n"
                "bits_per_sample=%d\n"
                "data_size=%d\n"
                "bytes_per_sample=%d\n"
                "sample_count=%d\n",
                state.m_nChannels, state.m_nSamplesPerSec, state.m_nAvgBytesPerSec,
                state.m_nBlockAlign, state.m_nBitsPerSample, state.m_nDataSize,
                state.m_nBytesPerSample, state.m_nSampleCount);
    return std::fflush(stdout) == 0 ? kExitOk : Fail("cannot write to standard output");
}

} // namespace kestrin::cli
