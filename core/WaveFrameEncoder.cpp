#include "WaveFrameEncoder.h"

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_HAVE_AVX2_CLAMP 1
#include <immintrin.h>
#endif

namespace kestrin {

std::int32_t SampleValue(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

namespace {

#if defined(__SSE2__)
// SampleValue of two values at once, in the low two 32-bit lanes. The conversion already
// truncates toward zero and gives INT32_MIN for anything at or below it (and -inf); only NaN
// (-> 0) and values from 2^31 up (-> INT32_MAX) need mending.
__m128i SampleValues(__m128d v) {
    const __m128i t = _mm_cvttpd_epi32(v);
    const __m128i nan = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpunord_pd(v, v)), 0x08);
    const __m128i big =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(v, _mm_set1_pd(2147483648.0))), 0x08);
    const __m128i kept = _mm_andnot_si128(_mm_or_si128(nan, big), t);
    return _mm_or_si128(kept, _mm_and_si128(big, _mm_set1_epi32(INT32_MAX)));
}

// The low 16 bits of four values, two by two: eight little-endian 16-bit samples.
void Store16(unsigned char* dst, __m128d a, __m128d b, __m128d c, __m128d d) {
    const __m128i ab = _mm_unpacklo_epi64(SampleValues(a), SampleValues(b));
    const __m128i cd = _mm_unpacklo_epi64(SampleValues(c), SampleValues(d));
    // Sign-extending the low halves makes the saturating pack a plain truncation.
    const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(ab, 16), 16);
    const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(cd, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(lo, hi));
}
#endif

} // namespace

#if defined(KESTRIN_HAVE_AVX2_CLAMP)
// In the AVX2 path's namespace, where the program's check of its instruction sets expects
// every function compiled for AVX2.
namespace detail::avx2 {
namespace {

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#define KESTRIN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// ClampAndCount's clip, counts and peak on four values at a time (the same selections as its
// two-lane loop), followed by SampleValue's truncation and the low 16 bits of each result,
// sign-extended so that a saturating pack keeps exactly them. The clamped values lie within
// +-limit, below 2^31 in magnitude (the caller sees to it), so the conversion truncates them
// as SampleValue does; only a NaN, which passes the clip, is set to 0 before it.
struct Clamp4 {
    __m256d top;
    __m256d bottom;
    __m256d signless;
    __m256d peak;
    __m256i nans;
    __m256i clips;

    KESTRIN_AVX2_INLINE Clamp4(double limit, double peakSoFar)
        : top(_mm256_set1_pd(limit)), bottom(_mm256_set1_pd(-limit)),
          signless(_mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF))),
          peak(_mm256_set1_pd(peakSoFar)), nans(_mm256_setzero_si256()),
          clips(_mm256_setzero_si256()) {}

    KESTRIN_AVX2_INLINE __m128i Low16(__m256d v) {
        const __m256d unordered = _mm256_cmp_pd(v, v, _CMP_UNORD_Q);
        // A comparison's lane is all ones (-1) where it holds: subtracting it counts it.
        nans = _mm256_sub_epi64(nans, _mm256_castpd_si256(unordered));
        // _mm256_max_pd(m, p) is m > p ? m : p: a NaN leaves p.
        peak = _mm256_max_pd(_mm256_and_pd(v, signless), peak);
        const __m256d over = _mm256_cmp_pd(v, top, _CMP_GT_OQ);
        __m256d w = _mm256_blendv_pd(v, top, over);
        const __m256d under = _mm256_cmp_pd(w, bottom, _CMP_LT_OQ);
        w = _mm256_blendv_pd(w, bottom, under);
        clips = _mm256_sub_epi64(clips, _mm256_castpd_si256(over));
        clips = _mm256_sub_epi64(clips, _mm256_castpd_si256(under));
        const __m128i t = _mm256_cvttpd_epi32(_mm256_andnot_pd(unordered, w));
        return _mm_srai_epi32(_mm_slli_epi32(t, 16), 16);
    }
};

// Adds what the lanes counted to stats and takes their peak (no lane's peak is NaN).
__attribute__((target("avx2"))) void AddLanes(const Clamp4& a, const Clamp4& b,
                                              ClipStatistics& stats) {
    alignas(32) std::uint64_t n[4];
    alignas(32) double p[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(n), _mm256_add_epi64(a.nans, b.nans));
    stats.nan += n[0] + n[1] + n[2] + n[3];
    _mm256_store_si256(reinterpret_cast<__m256i*>(n), _mm256_add_epi64(a.clips, b.clips));
    stats.clipped += n[0] + n[1] + n[2] + n[3];
    _mm256_store_pd(p, _mm256_max_pd(a.peak, b.peak));
    double peak = p[0];
    for (const double q : {p[1], p[2], p[3]}) {
        peak = q > peak ? q : peak;
    }
    stats.peak = peak;
}

// The 16-bit frames of EncodeClamped, as many as whole steps of the loops take; returns them.
__attribute__((target("avx2"))) std::size_t EncodeClamped16(const double* left, const double* right,
                                                            int channels, std::size_t count,
                                                            double limit, ClipStatistics& stats,
                                                            unsigned char* dst) {
    Clamp4 a(limit, stats.peak);
    Clamp4 b(limit, stats.peak);
    std::size_t i = 0;
    if (channels == 1) {
        for (; i + 8 <= count; i += 8) {
            const __m128i lo = a.Low16(_mm256_loadu_pd(left + i));
            const __m128i hi = b.Low16(_mm256_loadu_pd(left + i + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_packs_epi32(lo, hi));
        }
    } else {
        for (; i + 4 <= count; i += 4) {
            const __m128i l = a.Low16(_mm256_loadu_pd(left + i));
            const __m128i r = b.Low16(_mm256_loadu_pd(right + i));
            // L0 R0 L1 R1, L2 R2 L3 R3: four frames.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                             _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
        }
    }
    AddLanes(a, b, stats);
    return i;
}

} // namespace
} // namespace detail::avx2
#endif

void WaveFrameEncoder::EncodeClamped(const double* left, const double* right, std::size_t count,
                                     double limit, ClipStatistics& stats,
                                     unsigned char* dst) const {
    std::size_t done = 0;
#if defined(KESTRIN_HAVE_AVX2_CLAMP)
    if (width == 2 && std::fabs(limit) < 2147483648.0 && detail::avx2::CpuHasAvx2()) {
        done = detail::avx2::EncodeClamped16(left, right, channels, count, limit, stats, dst);
    }
#endif
    // The rest (or all of it) through the two steps themselves, a cache-sized part at a time.
    constexpr std::size_t kPart = 256;
    double l[kPart];
    double r[kPart];
    while (done < count) {
        const std::size_t n = std::min(kPart, count - done);
        std::copy_n(left + done, n, l);
        ClampAndCount(l, n, limit, stats);
        if (channels == 2) {
            std::copy_n(right + done, n, r);
            ClampAndCount(r, n, limit, stats);
        }
        Encode(l, r, n, dst + done * FrameBytes());
        done += n;
    }
}

void WaveFrameEncoder::Encode(const double* left, const double* right, std::size_t count,
                              unsigned char* dst) const {
    const auto put16 = [](unsigned char* p, double v) {
        const auto bits = static_cast<std::uint32_t>(SampleValue(v));
        p[0] = static_cast<unsigned char>(bits);
        p[1] = static_cast<unsigned char>(bits >> 8);
    };
    const auto put8 = [](unsigned char* p, double v) {
        *p = static_cast<unsigned char>(static_cast<std::uint32_t>(SampleValue(v)) + 128u);
    };
    std::size_t i = 0;
    if (channels == 1 && width == 2) {
#if defined(__SSE2__)
        for (; i + 8 <= count; i += 8) {
            Store16(dst + 2 * i, _mm_loadu_pd(left + i), _mm_loadu_pd(left + i + 2),
                    _mm_loadu_pd(left + i + 4), _mm_loadu_pd(left + i + 6));
        }
#endif
        for (; i < count; ++i) {
            put16(dst + 2 * i, left[i]);
        }
    } else if (channels == 1) {
        for (; i < count; ++i) {
            put8(dst + i, left[i]);
        }
    } else if (width == 2) {
#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4) {
            const __m128d l01 = _mm_loadu_pd(left + i);
            const __m128d r01 = _mm_loadu_pd(right + i);
            const __m128d l23 = _mm_loadu_pd(left + i + 2);
            const __m128d r23 = _mm_loadu_pd(right + i + 2);
            Store16(dst + 4 * i, _mm_unpacklo_pd(l01, r01), _mm_unpackhi_pd(l01, r01),
                    _mm_unpacklo_pd(l23, r23), _mm_unpackhi_pd(l23, r23));
        }
#endif
        for (; i < count; ++i) {
            put16(dst + 4 * i, left[i]);
            put16(dst + 4 * i + 2, right[i]);
        }
    } else {
        for (; i < count; ++i) {
            put8(dst + 2 * i, left[i]);
            put8(dst + 2 * i + 1, right[i]);
        }
    }
}

} // namespace kestrin
