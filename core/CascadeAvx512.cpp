#include "CascadePaths.h"

#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_HAVE_AVX512_PATH 1
#endif

#ifdef KESTRIN_HAVE_AVX512_PATH

// As for the AVX2 path, only the wavefront's functions are compiled for the instruction
// set; no fused multiply-add is enabled.
#define KESTRIN_SIMD __attribute__((target("avx2,avx512f,avx512dq,avx512vl")))
#define KESTRIN_SIMD_INLINE                                                                        \
    __attribute__((target("avx2,avx512f,avx512dq,avx512vl"), always_inline)) inline
#define KESTRIN_SIMD_NS avx512
#include "CascadeWavefront.h"

namespace kestrin::detail {
namespace avx512 {

// The register width for each channel count and stage count: the narrowest that holds all
// recursions in one register, or two of eight lanes; the distance across the wrap as Plan
// says for that many registers. Stereo in eight lanes: (L 0, R 0, L 1, R 1, ... L 3, R 3),
// so that the last stage's pair is one 128-bit lane; in four, (L 0, L 1, R 0, R 1).
struct Widths {
    template <int C, int K>
    using Width = std::conditional_t<
        (C * K > 8), TRegister<8, LaneOrder::GroupMajor, 4>,
        std::conditional_t<(C * K > 4), TRegister<8, LaneOrder::GroupMajor, 3>,
                           TRegister<(C * K > 2) ? 4 : 2, LaneOrder::ChannelMajor, 3>>>;
    static constexpr bool Together(int /*count*/) { return true; }
};

} // namespace avx512

const CascadeKernelTable& Avx512Kernels() {
    return avx512::kKernels<avx512::Widths>;
}

bool Avx512Compiled() {
    return true;
}

} // namespace kestrin::detail

#else

namespace kestrin::detail {

const CascadeKernelTable& Avx512Kernels() {
    return PortableKernels();
}

bool Avx512Compiled() {
    return false;
}

} // namespace kestrin::detail

#endif
