#include "CascadePaths.h"

#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_HAVE_AVX2_PATH 1
#endif

#ifdef KESTRIN_HAVE_AVX2_PATH

// Only the wavefront's functions are compiled for AVX2 (not the whole file, so that no
// inline function of a shared header is ever emitted with AVX2 instructions for the rest of
// the program).
#define KESTRIN_SIMD __attribute__((target("avx2")))
#define KESTRIN_SIMD_INLINE __attribute__((target("avx2"), always_inline)) inline
#define KESTRIN_SIMD_NS avx2
#include "CascadeWavefront.h"

namespace kestrin::detail {
namespace avx2 {

// The register width for each channel count and stage count. Measured on a processor that
// splits 256-bit operations in two, two lanes win wherever four would leave lanes idle or
// the step is bound by latency; four win for a full stereo cascade, and break even for a
// long mono one, where processors with full-width units gain from them.
template <int C, int K>
using WidthFor = std::conditional_t<(C == 2 && K >= 4) || (C == 1 && K >= 7), Ymm, Xmm>;

template <int C> KESTRIN_SIMD void RunChannels(const CascadeJob& job, CascadeState& state) {
    switch (job.count) {
    case 1:
        return RunWavefront<WidthFor<C, 1>, C, 1>(job, state);
    case 2:
        return RunWavefront<WidthFor<C, 2>, C, 2>(job, state);
    case 3:
        return RunWavefront<WidthFor<C, 3>, C, 3>(job, state);
    case 4:
        return RunWavefront<WidthFor<C, 4>, C, 4>(job, state);
    case 5:
        return RunWavefront<WidthFor<C, 5>, C, 5>(job, state);
    case 6:
        return RunWavefront<WidthFor<C, 6>, C, 6>(job, state);
    case 7:
        return RunWavefront<WidthFor<C, 7>, C, 7>(job, state);
    default:
        return RunWavefront<WidthFor<C, 8>, C, 8>(job, state);
    }
}

// The widths of the two-thread path's threads, which each run a few recursions: four lanes
// wherever they fill, two only for one or two recursions, and the distance across the wrap
// as Plan says (R + 2). Measured on a core with full-width 256-bit units, that brings a
// thread of four or eight recursions nearer the latency of one than WidthFor does.
template <int C, int K>
using FullWidthFor = std::conditional_t<
    (C * K > 8), WithWrap<Ymm, 6>,
    std::conditional_t<(C * K > 4), WithWrap<Ymm, 4>,
                       std::conditional_t<(C * K > 2), WithWrap<Ymm, 3>, WithWrap<Xmm, 3>>>>;

template <int C> KESTRIN_SIMD void RunFullWidth(const CascadeJob& job, CascadeState& state) {
    switch (job.count) {
    case 1:
        return RunWavefront<FullWidthFor<C, 1>, C, 1>(job, state);
    case 2:
        return RunWavefront<FullWidthFor<C, 2>, C, 2>(job, state);
    case 3:
        return RunWavefront<FullWidthFor<C, 3>, C, 3>(job, state);
    case 4:
        return RunWavefront<FullWidthFor<C, 4>, C, 4>(job, state);
    case 5:
        return RunWavefront<FullWidthFor<C, 5>, C, 5>(job, state);
    case 6:
        return RunWavefront<FullWidthFor<C, 6>, C, 6>(job, state);
    case 7:
        return RunWavefront<FullWidthFor<C, 7>, C, 7>(job, state);
    default:
        return RunWavefront<FullWidthFor<C, 8>, C, 8>(job, state);
    }
}

} // namespace avx2

void RunCascadeAvx2FullWidth(const CascadeJob& job, CascadeState& state) {
    if (job.channels == 1) {
        avx2::RunFullWidth<1>(job, state);
    } else {
        avx2::RunFullWidth<2>(job, state);
    }
}

void RunCascadeAvx2(const CascadeJob& job, CascadeState& state) {
    if (job.channels == 1) {
        avx2::RunChannels<1>(job, state);
    } else {
        avx2::RunChannels<2>(job, state);
    }
}

bool Avx2Compiled() {
    return true;
}

} // namespace kestrin::detail

#else

namespace kestrin::detail {

void RunCascadeAvx2(const CascadeJob& job, CascadeState& state) {
    RunCascadeScalar(job, state);
}

void RunCascadeAvx2FullWidth(const CascadeJob& job, CascadeState& state) {
    RunCascadeScalar(job, state);
}

bool Avx2Compiled() {
    return false;
}

} // namespace kestrin::detail

#endif
