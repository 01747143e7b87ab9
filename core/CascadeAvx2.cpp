#include "CascadePaths.h"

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

// Two or four lanes. Stereo in four lanes: (L 0, L 1, R 0, R 1), so that the wrap is an
// in-lane unpack.
template <int N, int W> using Register = TRegister<N, LaneOrder::ChannelMajor, W>;

// The register width for each channel count and stage count. Measured on a processor that
// splits 256-bit operations in two, two lanes win wherever four would leave lanes idle or
// the step is bound by latency; four win for a full stereo cascade, and break even for a
// long mono one, where processors with full-width units gain from them.
struct Narrow {
    template <int C, int K>
    using Width = Register<((C == 2 && K >= 4) || (C == 1 && K >= 7)) ? 4 : 2, C == 1 ? 3 : 2>;
    static constexpr bool Together(int /*count*/) { return true; }
};

// The widths of the two-thread path's threads, which each run a few recursions: four lanes
// wherever they fill, two only for one or two recursions, and the distance across the wrap
// as Plan says (R + 2). Measured on a core with full-width 256-bit units, that brings a
// thread of four or eight recursions nearer the latency of one than Narrow does.
struct FullWidth {
    template <int C, int K>
    using Width = Register<(C * K > 2) ? 4 : 2, (C * K > 8)  ? 6
                                                : (C* K > 4) ? 4
                                                             : 3>;
    static constexpr bool Together(int /*count*/) { return true; }
};

} // namespace avx2

const CascadeKernelTable& Avx2Kernels() {
    return avx2::kKernels<avx2::Narrow>;
}

const CascadeKernelTable& Avx2FullWidthKernels() {
    return avx2::kKernels<avx2::FullWidth>;
}

bool Avx2Compiled() {
    return true;
}

} // namespace kestrin::detail

#else

namespace kestrin::detail {

const CascadeKernelTable& Avx2Kernels() {
    return PortableKernels();
}

const CascadeKernelTable& Avx2FullWidthKernels() {
    return PortableKernels();
}

bool Avx2Compiled() {
    return false;
}

} // namespace kestrin::detail

#endif
