#include "CascadeKernel.h"

#include "CascadePaths.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kestrin {
namespace {

// A second thread costs some tens of microseconds to start and join; below this many
// frames the block stays on one thread.
constexpr std::size_t kThreadFrames = std::size_t{1} << 18;

// Whether a second thread pays for the block: enough frames, and more recursions than one
// register holds (with fewer, one thread already runs about as fast as one recursion can).
bool WorthTwoThreads(const detail::PathKernel& kernel, const detail::KernelJob& job) {
    return kernel.twoThreads && job.n >= kThreadFrames && job.count >= 2 &&
           job.count * job.channels > kernel.lanes;
}

void RunKernel(const detail::PathKernel& kernel, const detail::KernelJob& job,
               detail::KernelState& state) {
    if (!WorthTwoThreads(kernel, job) ||
        !detail::RunCascadeTwoThreads(job, state, *kernel.kernels)) {
        detail::RunKernels(*kernel.kernels, job, state);
    }
}

// True when every value is +0.0 (all bits clear), as the second channel of a mono wave is.
bool AllPositiveZero(const double* p, std::size_t n) {
    constexpr std::size_t kBlock = 256;
    for (std::size_t i = 0; i < n; i += kBlock) {
        const std::size_t end = std::min(n, i + kBlock);
        std::uint64_t any = 0;
        for (std::size_t k = i; k < end; ++k) {
            std::uint64_t bits;
            std::memcpy(&bits, p + k, sizeof bits);
            any |= bits;
        }
        if (any != 0) {
            return false;
        }
    }
    return true;
}

// The state of the whole cascade between two samples: x[k-1], x[k-2], y[k-1], y[k-2] of
// each stage.
struct CascadeSnapshot {
    double v[4][Cascade::kMaxSections];
};

// The first `count` stages of two snapshots agree bit for bit.
bool SameState(const CascadeSnapshot& a, const CascadeSnapshot& b, int count) {
    for (int i = 0; i < 4; ++i) {
        for (int s = 0; s < count; ++s) {
            if (std::bit_cast<std::uint64_t>(a.v[i][s]) !=
                std::bit_cast<std::uint64_t>(b.v[i][s])) {
                return false;
            }
        }
    }
    return true;
}

// Fills out[from + period .. n) with the period out[from .. from + period) over and over:
// each copy doubles the stretch already filled, so it runs at the speed of memcpy.
void RepeatPeriod(double* out, std::size_t from, std::size_t period, std::size_t n) {
    std::size_t filled = period;
    while (from + filled < n) {
        const std::size_t count = std::min(filled, n - from - filled);
        std::memcpy(out + from + filled, out + from, count * sizeof(double));
        filled += count;
    }
}

} // namespace

std::size_t CascadeTwoThreadFrames() {
    return kThreadFrames;
}

namespace {

// Runs sections g0 .. g0 + count - 1 of the job on channels c0 .. c0 + channels - 1 through
// the path's loops, frames from `done` on: the group's input is the job's for the first
// group and the results of the group before (in out) after it, and only the last group
// clips. The group's state goes in and out of the job's.
void RunGroup(const detail::PathKernel& kernel, const CascadeJob& job, CascadeState& state,
              std::size_t done, int c0, int channels, int g0, int count) {
    detail::KernelJob group;
    std::copy_n(job.stages + g0, count, group.stages);
    group.count = count;
    group.channels = channels;
    group.n = job.n - done;
    group.limit = g0 + count == std::min(job.count, kCascadeSections)
                      ? job.limit
                      : std::numeric_limits<double>::infinity();
    detail::KernelState st;
    for (int c = 0; c < channels; ++c) {
        group.in[c] = (g0 == 0 ? job.in[c0 + c] : job.out[c0 + c]) + done;
        group.out[c] = job.out[c0 + c] + done;
        std::copy_n(state.x1[c0 + c] + g0, count, st.x1[c]);
        std::copy_n(state.x2[c0 + c] + g0, count, st.x2[c]);
        std::copy_n(state.y1[c0 + c] + g0, count, st.y1[c]);
        std::copy_n(state.y2[c0 + c] + g0, count, st.y2[c]);
    }
    RunKernel(kernel, group, st);
    for (int c = 0; c < channels; ++c) {
        std::copy_n(st.x1[c], count, state.x1[c0 + c] + g0);
        std::copy_n(st.x2[c], count, state.x2[c0 + c] + g0);
        std::copy_n(st.y1[c], count, state.y1[c0 + c] + g0);
        std::copy_n(st.y2[c], count, state.y2[c0 + c] + g0);
    }
}

// RunCascadeBlock on the kernel of a path.
void RunBlock(const detail::PathKernel& kernel, const CascadeJob& job, CascadeState& state) {
    const std::size_t n = job.n;
    const int channels = std::clamp(job.channels, 1, kCascadeChannels);
    const int count = std::clamp(job.count, 0, kCascadeSections);
    if (count == 0) {
        // No stage: every result is 0.
        for (int c = 0; c < channels; ++c) {
            std::fill(job.out[c], job.out[c] + n, 0.0);
        }
        state.frames += n;
        return;
    }

    // Frames 0 and 1: every stage's output is 0, and the input only moves into stage 0's
    // history (the later stages take the zeros of the stage before).
    std::size_t done = 0;
    for (; state.frames < 2 && done < n; ++done, ++state.frames) {
        for (int c = 0; c < channels; ++c) {
            for (int s = 0; s < count; ++s) {
                state.x2[c][s] = state.x1[c][s];
                state.x1[c][s] = s == 0 ? job.in[c][done] : 0.0;
                state.y2[c][s] = state.y1[c][s];
                state.y1[c][s] = 0.0;
            }
            job.out[c][done] = 0.0;
        }
    }
    if (done == n) {
        return;
    }

    // The loops take eight sections and two channels at a time: the channels in pairs, and
    // for each pair the groups of sections in order, every group over the whole block.
    for (int c0 = 0; c0 < channels; c0 += 2) {
        const int pair = std::min(2, channels - c0);
        for (int g0 = 0; g0 < count; g0 += detail::kCascadeStages) {
            RunGroup(kernel, job, state, done, c0, pair, g0,
                     std::min(detail::kCascadeStages, count - g0));
        }
    }
    state.frames += n - done;
}

// Fills out[1] if in[1] holds nothing but +0.0 and its result turns periodic soon enough.
bool FilterSilentChannel(const CascadeJob& job) {
    return job.n > 2 && AllPositiveZero(job.in[1], job.n) && FilterZeroInput(job, job.out[1]);
}

CascadeJob OneChannel(const CascadeJob& job, int c) {
    CascadeJob one = job;
    one.channels = 1;
    one.in[0] = job.in[c];
    one.out[0] = job.out[c];
    return one;
}

} // namespace

void RunCascadeBlock(CascadePath path, const CascadeJob& job, CascadeState& state) {
    assert(job.count >= 0 && job.count <= kCascadeSections);
    assert(job.channels >= 1 && job.channels <= kCascadeChannels);
    assert(CascadePathSupported(path));
    RunBlock(detail::KernelOf(CascadePathSupported(path) ? path : CascadePath::Scalar), job, state);
}

void RunCascade(CascadePath path, const CascadeJob& job) {
    CascadeState rest;
    RunCascadeBlock(path, job, rest);
}

namespace {

// The path the options select, told to whoever asked to know.
CascadePath TakenPath(const CascadeOptions& options) {
    const CascadePath path = SelectedCascadePath(options);
    if (options.taken != nullptr) {
        *options.taken = path;
    }
    return path;
}

} // namespace

void FilterBlock(const CascadeJob& job, CascadeState& state, const CascadeOptions& options) {
    RunCascadeBlock(TakenPath(options), job, state);
}

bool FilterZeroInput(const CascadeJob& job, double* out) {
    // With zero input every value the cascade can hold is +0, -0 or a NaN, so its state
    // soon repeats; from then on so do its results. A state is compared with the last
    // kMaxPeriod ones; a cascade that has not repeated after kMaxSteps samples is left to
    // the ordinary paths.
    constexpr std::size_t kMaxPeriod = 16;
    constexpr std::size_t kMaxSteps = 512;
    const std::size_t n = job.n;
    const int count = std::clamp(job.count, 0, kCascadeSections);
    if (count == 0 || n <= 2) {
        std::fill(out, out + n, 0.0);
        return true;
    }
    out[0] = 0.0;
    out[1] = 0.0;
    CascadeSnapshot history[kMaxPeriod] = {}; // history[k % kMaxPeriod]: the state after sample k
    CascadeSnapshot st{};                     // after sample 1: all +0.0
    history[1] = st;
    for (std::size_t k = 2; k < n; ++k) {
        double v = 0.0;
        for (int s = 0; s < count; ++s) {
            const double y =
                detail::Section(job.stages[s], v, st.v[0][s], st.v[1][s], st.v[2][s], st.v[3][s]);
            st.v[1][s] = st.v[0][s];
            st.v[0][s] = v;
            st.v[3][s] = st.v[2][s];
            st.v[2][s] = y;
            v = y;
        }
        out[k] = detail::Clip(v, job.limit);
        for (std::size_t p = 1; p <= kMaxPeriod && p + 1 <= k; ++p) {
            if (SameState(history[(k - p) % kMaxPeriod], st, count)) {
                RepeatPeriod(out, k + 1 - p, p, n);
                return true;
            }
        }
        if (k >= kMaxSteps) {
            return false;
        }
        history[k % kMaxPeriod] = st;
    }
    return true;
}

void FilterCascade(const CascadeJob& job, const CascadeOptions& options) {
    const CascadePath path = TakenPath(options);
    const detail::PathKernel kernel = detail::KernelOf(path);
    if (job.channels == 2 && kernel.twoThreads && job.n >= kThreadFrames &&
        (2 * job.count > kernel.lanes || job.count >= kernel.fewestStagesForSilence)) {
        // The channels apart, the second on a second thread, where looking for silence
        // costs this one nothing. Each runs one thread's loop.
        const detail::PathKernel alone{kernel.kernels, kernel.lanes, false,
                                       kernel.fewestStagesForSilence};
        const auto first = [&] {
            CascadeState rest;
            RunBlock(alone, OneChannel(job, 0), rest);
        };
        const auto second = [&] {
            if (!FilterSilentChannel(job)) {
                CascadeState rest;
                RunBlock(alone, OneChannel(job, 1), rest);
            }
        };
        if (detail::RunBeside(first, second)) {
            return;
        }
    }
    if (job.channels == 2 && job.count >= kernel.fewestStagesForSilence &&
        FilterSilentChannel(job)) {
        RunCascade(path, OneChannel(job, 0));
        return;
    }
    RunCascade(path, job);
}

} // namespace kestrin
