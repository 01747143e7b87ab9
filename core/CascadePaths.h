#pragma once
// The per-path loops behind CascadeKernel.h, for its dispatch only. Each loop takes a block
// of at most eight sections and two channels that the dispatch has cut from a job (count
// 1 .. 8, channels 1 or 2, n >= 1) and the state of those sections and channels, past the
// first two frames (so every stage runs its recursion on every frame of the block); it
// writes out[c][0 .. n-1] and moves the x and y of the state's channels 0 .. channels - 1
// on by n frames.

#include "CascadeKernel.h"
#include "CascadePathChoice.h"
#include "WaveFormat.h"

#include <array>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace kestrin::detail {

inline constexpr int kCascadeStages = 8; // the most stages the loops take at a time

// A block as the loops take it: a group of up to eight sections of a job, one or two of its
// channels, and the clip after the group (+infinity for a group that is not the last).
struct KernelJob {
    Biquad stages[kCascadeStages] = {};
    int count = 0;
    double limit = 0.0;
    const double* in[2] = {nullptr, nullptr};
    double* out[2] = {nullptr, nullptr};
    std::size_t n = 0;
    int channels = 2;
};

// The state of such a group: [channel][stage] as in CascadeState.
struct KernelState {
    double x1[2][kCascadeStages] = {};
    double x2[2][kCascadeStages] = {};
    double y1[2][kCascadeStages] = {};
    double y2[2][kCascadeStages] = {};
};

using CascadeBlockKernel = void (*)(const KernelJob& job, KernelState& state);

// A path's loops, one for each channel count and stage count: run[channels - 1][count - 1].
struct CascadeKernelTable {
    std::array<std::array<CascadeBlockKernel, kCascadeStages>, 2> run;
};

// The loop of the table for the job's channels and stage count.
inline void RunKernels(const CascadeKernelTable& kernels, const KernelJob& job,
                       KernelState& state) {
    kernels.run[static_cast<std::size_t>(job.channels - 1)]
               [static_cast<std::size_t>(job.count - 1)](job, state);
}

// The loops of each instruction set. Those of AVX2 (AVX-512F, DQ and VL) are compiled only
// where the compiler can target x86-64 and run only where the CPU has it; elsewhere they are
// the portable ones and the Compiled() function says so.
const CascadeKernelTable& PortableKernels();
const CascadeKernelTable& Avx2Kernels();
const CascadeKernelTable& Avx2FullWidthKernels(); // a thread's share of the two-thread path
bool Avx2Compiled();
const CascadeKernelTable& Avx512Kernels();
bool Avx512Compiled();

// What a path runs: the loops of one thread, how many recursions a register of it holds,
// whether long blocks get a second thread, and the fewest stages for which a silent second
// channel is better computed by its period than in the loop (FilterCascade).
struct PathKernel {
    const CascadeKernelTable* kernels;
    int lanes;
    bool twoThreads;
    int fewestStagesForSilence;
};

PathKernel KernelOf(CascadePath path);

// Runs the block through the loops on two threads, this one and another: the channels
// apart, or, for one channel, the first half of the stages on this thread and the second
// half on the other, a sub-block behind, as a pipeline (the first half's unclipped results
// pass through job.out). One channel needs count >= 2. Returns false, having done nothing,
// when the second thread cannot be started.
bool RunCascadeTwoThreads(const KernelJob& job, KernelState& state,
                          const CascadeKernelTable& kernels);

// Runs here() on this thread and there() on a second one, and returns when both are done;
// false, having run neither, when the second thread cannot be started: the system gives no
// thread (no room for its stack, too many threads) or no memory for what it starts with.
// Neither callable is copied, so nothing is allocated for them; both must not throw.
template <class Here, class There> bool RunBeside(const Here& here, const There& there) {
    std::thread other;
    try {
        other = std::thread(std::cref(there));
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    here();
    other.join();
    return true;
}

// The section's equation (Biquad.h) and the output format's clip (WaveFormat.h), written
// there once.
inline double Section(const Biquad& q, double x, double x1, double x2, double y1, double y2) {
    return q.Output(x, x1, x2, y1, y2);
}
inline double Clip(double v, double limit) {
    return ClipSample(v, limit);
}

} // namespace kestrin::detail
