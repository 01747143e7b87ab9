#include "SampleQuantizer.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrin {

CSampleQuantizer::CSampleQuantizer(const SoundFileFormat& input, const SoundFileFormat& output,
                                   Quantization mode, std::uint64_t seed)
    : m_scale(output.FullScale() / input.FullScale()), m_limit(output.FullScale() - 1.0),
      m_mode(mode), m_random(seed) {}

Quantization DefaultQuantization(const SoundFileFormat& output) {
    return output.Kind() == SampleKind::Integer && output.IntegerBits() <= 16
               ? Quantization::Truncate
               : Quantization::Round;
}

namespace {

// 1.5 * 2^52: a double of magnitude up to 2^51 added to it lands where the spacing is 1, so
// the sum is rounded to a whole number as the rounding mode says (to nearest, ties to even,
// as nearbyint does) and taking it away again is exact. Without a call per sample, and in a
// form the compiler keeps in vector registers.
constexpr double kRoundingShift = 0x1.8p52;

// The loops below are written without branches on the values (NaN and the clamps by
// selection, counts by adding comparisons), so that their cost does not depend on the
// signal; each gives the results of the plain per-sample rules in the header.
template <bool Round>
void QuantizeUndithered(const double* in, std::size_t n, double scale, double limit,
                        std::int32_t* out, ClipStatistics& s) {
    double peak = s.peak;
    std::uint64_t nan = 0;
    std::uint64_t clipped = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two at a time: maxpd keeps its second operand when the first is NaN, minpd/maxpd
    // against the limits are the clamps (equal values are equal), and a NaN, clamped to a
    // limit on the way, is then masked to 0.
    const __m128d vScale = _mm_set1_pd(scale);
    const __m128d vTop = _mm_set1_pd(limit);
    const __m128d vBottom = _mm_set1_pd(-limit);
    const __m128d vShift = _mm_set1_pd(kRoundingShift);
    const __m128d vAbs = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d vPeak = _mm_set1_pd(peak);
    __m128i vNan = _mm_setzero_si128();
    __m128i vClipped = _mm_setzero_si128();
    for (; i + 2 <= n; i += 2) {
        const __m128d v = _mm_mul_pd(_mm_loadu_pd(in + i), vScale);
        const __m128d isNan = _mm_cmpunord_pd(v, v);
        vPeak = _mm_max_pd(_mm_and_pd(v, vAbs), vPeak);
        // Each comparison is all ones (-1) where it holds.
        vNan = _mm_sub_epi64(vNan, _mm_castpd_si128(isNan));
        vClipped = _mm_sub_epi64(vClipped, _mm_castpd_si128(_mm_cmpgt_pd(v, vTop)));
        vClipped = _mm_sub_epi64(vClipped, _mm_castpd_si128(_mm_cmplt_pd(v, vBottom)));
        __m128d c = _mm_max_pd(_mm_min_pd(v, vTop), vBottom);
        c = _mm_andnot_pd(isNan, c);
        if constexpr (Round) {
            c = _mm_sub_pd(_mm_add_pd(c, vShift), vShift);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_cvttpd_epi32(c));
    }
    double peaks[2];
    _mm_storeu_pd(peaks, vPeak);
    peak = peaks[0] > peaks[1] ? peaks[0] : peaks[1];
    std::uint64_t counts[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), vNan);
    nan = counts[0] + counts[1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), vClipped);
    clipped = counts[0] + counts[1];
#endif
    for (; i < n; ++i) {
        const double v = in[i] * scale;
        const bool isNan = std::isnan(v);
        const double a = std::fabs(v);
        peak = a > peak ? a : peak; // NaN compares false: left out, as fmax leaves it
        nan += isNan ? 1 : 0;
        clipped += (v > limit ? 1 : 0) + (v < -limit ? 1 : 0);
        double c = v > limit ? limit : v;
        c = c < -limit ? -limit : c;
        c = isNan ? 0.0 : c;
        if constexpr (Round) {
            c = (c + kRoundingShift) - kRoundingShift;
        }
        out[i] = static_cast<std::int32_t>(c); // toward zero; whole already when rounded
    }
    s.peak = peak;
    s.nan += nan;
    s.clipped += clipped;
}

// The float outputs' counts over n values (already scaled), which are written as they are.
void CountUnclipped(const double* v, std::size_t n, SoundStatistics& stats) {
    double peak = stats.clip.peak;
    std::uint64_t nan = 0;
    std::uint64_t over = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = std::fabs(v[i]);
        peak = a > peak ? a : peak;
        nan += std::isnan(v[i]) ? 1 : 0;
        over += a > 1.0 ? 1 : 0;
    }
    stats.clip.peak = peak;
    stats.clip.nan += nan;
    stats.overFull += over;
}

} // namespace

void CSampleQuantizer::ToIntegers(const double* in, std::size_t n, std::int32_t* out,
                                  SoundStatistics& stats) {
    ClipStatistics& s = stats.clip;
    if (m_mode == Quantization::Truncate) {
        QuantizeUndithered<false>(in, n, m_scale, m_limit, out, s);
        return;
    }
    if (m_mode == Quantization::Round) {
        QuantizeUndithered<true>(in, n, m_scale, m_limit, out, s);
        return;
    }
    const double limit = m_limit;
    for (std::size_t i = 0; i < n; ++i) {
        double v = in[i] * m_scale;
        // Two draws for every sample, so that the sequence does not depend on the values.
        const double u1 = m_random.Uniform();
        const double u2 = m_random.Uniform();
        const double d = u1 - u2;
        if (std::isnan(v)) {
            ++s.nan;
            out[i] = 0;
            continue;
        }
        s.peak = std::fmax(s.peak, std::fabs(v));
        v = std::nearbyint(v + d);
        if (v > limit) {
            v = limit;
            ++s.clipped;
        }
        if (v < -limit) {
            v = -limit;
            ++s.clipped;
        }
        out[i] = static_cast<std::int32_t>(v);
    }
}

void CSampleQuantizer::ToFloats(const double* in, std::size_t n, float* out,
                                SoundStatistics& stats) {
    // In runs that stay in the cache: scaled into out's room first would need doubles.
    constexpr std::size_t kRun = 1024;
    double scaled[kRun];
    for (std::size_t at = 0; at < n; at += kRun) {
        const std::size_t m = std::min(kRun, n - at);
        for (std::size_t i = 0; i < m; ++i) {
            scaled[i] = in[at + i] * m_scale;
        }
        CountUnclipped(scaled, m, stats);
        for (std::size_t i = 0; i < m; ++i) {
            out[at + i] = static_cast<float>(scaled[i]);
        }
    }
}

void CSampleQuantizer::ToDoubles(const double* in, std::size_t n, double* out,
                                 SoundStatistics& stats) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = in[i] * m_scale;
    }
    CountUnclipped(out, n, stats);
}

} // namespace kestrin
