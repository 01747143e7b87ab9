#include "CascadePaths.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>

namespace kestrin::detail {
namespace {

// The pipeline's sub-block: long enough that the hand-over and each call's edges cost
// little, short enough that the second half starts soon and reads what the first half
// wrote while it is still in the cache.
constexpr std::size_t kPipeFrames = 8192;

// Copies stages from .. from + count - 1 of channel c into stages to .. of channel d.
void CopyStages(const KernelState& src, int c, int from, KernelState& dst, int d, int to,
                int count) {
    for (int s = 0; s < count; ++s) {
        dst.x1[d][to + s] = src.x1[c][from + s];
        dst.x2[d][to + s] = src.x2[c][from + s];
        dst.y1[d][to + s] = src.y1[c][from + s];
        dst.y2[d][to + s] = src.y2[c][from + s];
    }
}

bool Channels(const KernelJob& job, KernelState& state, const CascadeKernelTable& kernels) {
    KernelJob left = job;
    left.channels = 1;
    KernelJob right = job;
    right.channels = 1;
    right.in[0] = job.in[1];
    right.out[0] = job.out[1];
    KernelState rightState;
    CopyStages(state, 1, 0, rightState, 0, 0, job.count);

    if (!RunBeside([&] { RunKernels(kernels, left, state); },
                   [&] { RunKernels(kernels, right, rightState); })) {
        return false;
    }
    CopyStages(rightState, 0, 0, state, 1, 0, job.count);
    return true;
}

bool Pipeline(const KernelJob& job, KernelState& state, const CascadeKernelTable& kernels) {
    const int head = (job.count + 1) / 2;
    const int tail = job.count - head;
    // The first half leaves its results unclipped in out: a limit of +infinity lets every
    // value through as it is.
    KernelJob first = job;
    first.channels = 1;
    first.count = head;
    first.limit = std::numeric_limits<double>::infinity();
    KernelJob second = job;
    second.channels = 1;
    second.count = tail;
    for (int s = 0; s < tail; ++s) {
        second.stages[s] = job.stages[head + s];
    }
    KernelState firstState;
    KernelState secondState;
    CopyStages(state, 0, 0, firstState, 0, 0, head);
    CopyStages(state, 0, head, secondState, 0, 0, tail);

    const std::size_t n = job.n;
    double* const out = job.out[0];
    std::atomic<std::size_t> ready{0}; // frames of out that hold the first half's results
    const auto firstHalf = [&] {
        for (std::size_t from = 0; from < n; from += kPipeFrames) {
            const std::size_t to = std::min(n, from + kPipeFrames);
            KernelJob block = first;
            block.in[0] = job.in[0] + from;
            block.out[0] = out + from;
            block.n = to - from;
            RunKernels(kernels, block, firstState);
            ready.store(to, std::memory_order_release);
            ready.notify_one();
        }
    };
    const auto secondHalf = [&] {
        for (std::size_t from = 0; from < n; from += kPipeFrames) {
            const std::size_t to = std::min(n, from + kPipeFrames);
            for (std::size_t got = ready.load(std::memory_order_acquire); got < to;
                 got = ready.load(std::memory_order_acquire)) {
                ready.wait(got, std::memory_order_acquire);
            }
            KernelJob block = second;
            block.in[0] = out + from;
            block.out[0] = out + from;
            block.n = to - from;
            RunKernels(kernels, block, secondState);
        }
    };
    if (!RunBeside(firstHalf, secondHalf)) {
        return false;
    }
    CopyStages(firstState, 0, 0, state, 0, 0, head);
    CopyStages(secondState, 0, 0, state, 0, head, tail);
    return true;
}

} // namespace

bool RunCascadeTwoThreads(const KernelJob& job, KernelState& state,
                          const CascadeKernelTable& kernels) {
    if (job.channels == 2) {
        return Channels(job, state, kernels);
    }
    return job.count >= 2 && Pipeline(job, state, kernels);
}

} // namespace kestrin::detail
