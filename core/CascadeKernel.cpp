#include "CascadeKernel.h"

#include "CascadePaths.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <thread>

namespace kestrin {
namespace {

// -1: automatic; otherwise the forced CascadePath.
std::atomic<int> g_forcedPath{-1};

bool CpuHasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The AVX-512 subsets the path is compiled for (which also tells that the system saves the
// 512-bit registers).
bool CpuHasAvx512() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool TwoCores() {
    static const bool has = std::thread::hardware_concurrency() >= 2;
    return has;
}

// A second thread costs some tens of microseconds to start and join; below this many
// frames the block stays on one thread.
constexpr std::size_t kThreadFrames = std::size_t{1} << 18;

// What a path runs: the loop of one thread, how many recursions a register of it holds, and
// whether long blocks get a second thread.
struct PathKernel {
    detail::CascadeBlockKernel one;
    int lanes;
    bool twoThreads;
};

PathKernel KernelOf(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        break;
    case CascadePath::Avx2:
        return {&detail::RunCascadeAvx2, 4, false};
    case CascadePath::Avx2TwoThreads:
        return {&detail::RunCascadeAvx2FullWidth, 4, true};
    case CascadePath::Avx512:
        return {&detail::RunCascadeAvx512, 8, false};
    case CascadePath::Avx512TwoThreads:
        return {&detail::RunCascadeAvx512, 8, true};
    }
    return {&detail::RunCascadeScalar, 1, false};
}

// Whether a second thread pays for the block: enough frames, and more recursions than one
// register holds (with fewer, one thread already runs about as fast as one recursion can).
bool WorthTwoThreads(const PathKernel& kernel, const CascadeJob& job) {
    return kernel.twoThreads && job.n >= kThreadFrames && job.count >= 2 &&
           job.count * job.channels > kernel.lanes;
}

void RunKernel(const PathKernel& kernel, const CascadeJob& job, CascadeState& state) {
    if (!WorthTwoThreads(kernel, job) || !detail::RunCascadeTwoThreads(job, state, kernel.one)) {
        kernel.one(job, state);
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
// each stage, compared bit for bit.
struct CascadeSnapshot {
    double v[4][8];
    bool operator==(const CascadeSnapshot& o) const {
        for (int i = 0; i < 4; ++i) {
            for (int s = 0; s < 8; ++s) {
                if (std::bit_cast<std::uint64_t>(v[i][s]) !=
                    std::bit_cast<std::uint64_t>(o.v[i][s])) {
                    return false;
                }
            }
        }
        return true;
    }
};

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

bool CascadePathSupported(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        return true;
    case CascadePath::Avx2:
        return detail::Avx2Compiled() && CpuHasAvx2();
    case CascadePath::Avx2TwoThreads:
        return detail::Avx2Compiled() && CpuHasAvx2() && TwoCores();
    case CascadePath::Avx512:
        return detail::Avx512Compiled() && CpuHasAvx512();
    case CascadePath::Avx512TwoThreads:
        return detail::Avx512Compiled() && CpuHasAvx512() && TwoCores();
    }
    return false;
}

CascadePath SelectedCascadePath() {
    const int forced = g_forcedPath.load(std::memory_order_relaxed);
    if (forced >= 0) {
        return static_cast<CascadePath>(forced);
    }
    for (const CascadePath path : {CascadePath::Avx512TwoThreads, CascadePath::Avx512,
                                   CascadePath::Avx2TwoThreads, CascadePath::Avx2}) {
        if (CascadePathSupported(path)) {
            return path;
        }
    }
    return CascadePath::Scalar;
}

std::size_t CascadeTwoThreadFrames() {
    return kThreadFrames;
}

void ForceCascadePath(std::optional<CascadePath> path) {
    if (path && !CascadePathSupported(*path)) {
        assert(false && "the forced cascade path is not supported here");
        return;
    }
    g_forcedPath.store(path ? static_cast<int>(*path) : -1, std::memory_order_relaxed);
}

namespace {

// RunCascadeBlock on the kernel of a path.
void RunBlock(const PathKernel& kernel, const CascadeJob& job, CascadeState& state) {
    const std::size_t n = job.n;
    const int channels = job.channels == 1 ? 1 : 2;
    if (job.count <= 0) {
        // No stage: every result is 0.
        for (int c = 0; c < channels; ++c) {
            std::fill(job.out[c], job.out[c] + n, 0.0);
        }
        state.frames += n;
        return;
    }

    // Frames 0 and 1: every stage's output is 0, and the input only moves into stage 0's
    // history (the later stages take the zeros of the stage before).
    const int count = std::min(job.count, 8);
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

    CascadeJob rest = job;
    rest.count = count;
    rest.channels = channels;
    rest.n = n - done;
    for (int c = 0; c < channels; ++c) {
        rest.in[c] = job.in[c] + done;
        rest.out[c] = job.out[c] + done;
    }
    RunKernel(kernel, rest, state);
    state.frames += rest.n;
}

// Looking at the second channel and copying its period costs a pass over its input and its
// output. On one thread that pays once the stages keep the processor busy; with fewer, the
// vector path runs the second channel in lanes that would otherwise idle, for nothing.
int FewestStagesForSilence(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        break;
    case CascadePath::Avx2:
    case CascadePath::Avx2TwoThreads:
        return 4;
    case CascadePath::Avx512:
    case CascadePath::Avx512TwoThreads:
        return 5;
    }
    return 2;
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
    assert(job.count >= 0 && job.count <= 8);
    assert(job.channels == 1 || job.channels == 2);
    assert(CascadePathSupported(path));
    RunBlock(KernelOf(CascadePathSupported(path) ? path : CascadePath::Scalar), job, state);
}

void RunCascade(CascadePath path, const CascadeJob& job) {
    CascadeState rest;
    RunCascadeBlock(path, job, rest);
}

void FilterBlock(const CascadeJob& job, CascadeState& state) {
    RunCascadeBlock(SelectedCascadePath(), job, state);
}

bool FilterZeroInput(const CascadeJob& job, double* out) {
    // With zero input every value the cascade can hold is +0, -0 or a NaN, so its state
    // soon repeats; from then on so do its results. A state is compared with the last
    // kMaxPeriod ones; a cascade that has not repeated after kMaxSteps samples is left to
    // the ordinary paths.
    constexpr std::size_t kMaxPeriod = 16;
    constexpr std::size_t kMaxSteps = 512;
    const std::size_t n = job.n;
    const int count = std::clamp(job.count, 0, 8);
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
            if (history[(k - p) % kMaxPeriod] == st) {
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

void FilterCascade(const CascadeJob& job) {
    const CascadePath path = SelectedCascadePath();
    const PathKernel kernel = KernelOf(path);
    if (job.channels == 2 && kernel.twoThreads && job.n >= kThreadFrames &&
        (2 * job.count > kernel.lanes || job.count >= FewestStagesForSilence(path))) {
        // The channels apart, the second on a second thread, where looking for silence
        // costs this one nothing. Each runs one thread's loop.
        const PathKernel alone{kernel.one, kernel.lanes, false};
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
    if (job.channels == 2 && job.count >= FewestStagesForSilence(path) &&
        FilterSilentChannel(job)) {
        RunCascade(path, OneChannel(job, 0));
        return;
    }
    RunCascade(path, job);
}

} // namespace kestrin
