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

// Eight lanes. Stereo: (L 0, R 0, L 1, R 1, ... L 3, R 3), so that the last stage's pair is
// one 128-bit lane; mono: groups 0 .. 7.
struct Zmm {
    using Reg = __m512d;
    using Mask = __mmask8;
    static constexpr int kLanes = 8;
    KESTRIN_SIMD_INLINE static Reg Zero() { return _mm512_setzero_pd(); }
    KESTRIN_SIMD_INLINE static Reg Load(const double* p) { return _mm512_load_pd(p); }
    KESTRIN_SIMD_INLINE static void Store(double* p, Reg v) { _mm512_store_pd(p, v); }
    KESTRIN_SIMD_INLINE static Reg Set(double v) { return _mm512_set1_pd(v); }
    KESTRIN_SIMD_INLINE static Reg Mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
    KESTRIN_SIMD_INLINE static Reg Sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
    KESTRIN_SIMD_INLINE static Mask LessEq(Reg a, Reg b) {
        return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ);
    }
    KESTRIN_SIMD_INLINE static Mask GreaterEq(Reg a, Reg b) {
        return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ);
    }
    KESTRIN_SIMD_INLINE static Mask And(Mask a, Mask b) { return _kand_mask8(a, b); }
    KESTRIN_SIMD_INLINE static Reg Select(Mask m, Reg a, Reg b) {
        return _mm512_mask_blend_pd(m, b, a);
    }
    template <int C> static constexpr int Wrap() { return 3; } // one register; see WidthFor
    template <int C> static constexpr int Lane(int h, int c) { return C == 2 ? 2 * h + c : h; }
    template <int C>
    KESTRIN_SIMD_INLINE static Reg Input(const double* inL, const double* inR, std::size_t t,
                                         bool inside, Reg below) {
        if constexpr (C == 2) {
            const __m128d pair =
                inside ? _mm_loadh_pd(_mm_load_sd(inL + t), inR + t) : _mm_setzero_pd();
            // (in L, in R, below L 0, below R 0, ... below L 2, below R 2)
            const __m512i index = _mm512_set_epi64(5, 4, 3, 2, 1, 0, 9, 8);
            return _mm512_permutex2var_pd(below, index, _mm512_castpd128_pd512(pair));
        } else {
            (void)inR;
            const __m128d in = inside ? _mm_load_sd(inL + t) : _mm_setzero_pd();
            const __m512i index = _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 8);
            return _mm512_permutex2var_pd(below, index, _mm512_castpd128_pd512(in));
        }
    }
    template <int C, int G> KESTRIN_SIMD_INLINE static __m128d Last(Reg last) {
        if constexpr (C == 2) {
            return _mm512_extractf64x2_pd(last, G);
        } else {
            const __m128d half = _mm512_extractf64x2_pd(last, G / 2);
            return G % 2 == 1 ? _mm_unpackhi_pd(half, half) : half;
        }
    }
};

// The register width for each channel count and stage count: the narrowest that holds all
// recursions in one register, or two of eight lanes; the distance across the wrap as Plan
// says for that many registers.
template <int C, int K>
using WidthFor = std::conditional_t<
    (C * K > 8), WithWrap<Zmm, 4>,
    std::conditional_t<(C * K > 4), Zmm,
                       std::conditional_t<(C * K > 2), WithWrap<Ymm, 3>, WithWrap<Xmm, 3>>>>;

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

} // namespace avx512

void RunCascadeAvx512(const CascadeJob& job, CascadeState& state) {
    if (job.channels == 1) {
        avx512::RunChannels<1>(job, state);
    } else {
        avx512::RunChannels<2>(job, state);
    }
}

bool Avx512Compiled() {
    return true;
}

} // namespace kestrin::detail

#else

namespace kestrin::detail {

void RunCascadeAvx512(const CascadeJob& job, CascadeState& state) {
    RunCascadeScalar(job, state);
}

bool Avx512Compiled() {
    return false;
}

} // namespace kestrin::detail

#endif
