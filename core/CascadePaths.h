#pragma once
// The per-path loops behind CascadeKernel.h, for its dispatch only. Each loop takes a block
// that the dispatch has checked (count 1 .. 8, channels 1 or 2, n >= 1) and a state past the
// first two frames (state.frames >= 2, so every stage runs its recursion on every frame of
// the block); it writes out[c][0 .. n-1] and moves the x and y of the state's channels
// 0 .. channels - 1 on by n frames (not state.frames, which the dispatch counts).

#include "CascadeKernel.h"
#include "CascadePathChoice.h"

#include <array>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace kestrin::detail {

inline constexpr int kCascadeStages = 8; // the most stages a cascade has

using CascadeBlockKernel = void (*)(const CascadeJob& job, CascadeState& state);

// A path's loops, one for each channel count and stage count: run[channels - 1][count - 1].
struct CascadeKernelTable {
    std::array<std::array<CascadeBlockKernel, kCascadeStages>, 2> run;
};

// The loop of the table for the job's channels and stage count.
inline void RunKernels(const CascadeKernelTable& kernels, const CascadeJob& job,
                       CascadeState& state) {
    kernels.run[job.channels - 1][job.count - 1](job, state);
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
bool RunCascadeTwoThreads(const CascadeJob& job, CascadeState& state,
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

// The stage's equation and the clip, as CascadeKernel.h writes them once.
inline double Section(const CascadeStage& q, double x, double x1, double x2, double y1, double y2) {
    return q.Output(x, x1, x2, y1, y2);
}
inline double Clip(double v, double limit) {
    return ClipOnce(v, limit);
}

} // namespace kestrin::detail
