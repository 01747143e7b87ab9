#include "WaveFrameEncoder.h"

#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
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
