#include "ClipStatistics.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrin {
namespace {

// One value, as the vector loop below does two: the clip's two tests in their order, the
// counts, and the peak through a comparison that a NaN fails (so it is left out).
void ClampOne(double& value, double limit, std::uint64_t& clipped, std::uint64_t& nan,
              double& peak) {
    double v = value;
    if (std::isnan(v)) {
        ++nan;
        return;
    }
    const double magnitude = std::fabs(v);
    peak = magnitude > peak ? magnitude : peak;
    if (v > limit) {
        v = limit;
        ++clipped;
    }
    if (v < -limit) {
        v = -limit;
        ++clipped;
    }
    value = v;
}

} // namespace

void ClampAndCount(double* values, std::size_t n, double limit, ClipStatistics& stats) {
    std::uint64_t clipped = 0;
    std::uint64_t nan = 0;
    double peak = stats.peak;
    std::size_t i = 0;
#if defined(__SSE2__)
    // This runs over every sample the command line writes; without branches and two at a
    // time it costs a fraction of the filtering instead of more than it. The selections are
    // the scalar ones: a NaN fails every ordered comparison, so it passes the clip, is
    // counted by the unordered test alone, and never becomes the peak.
    const __m128d top = _mm_set1_pd(limit);
    const __m128d bottom = _mm_set1_pd(-limit);
    const __m128d signless = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    // Four pairs at a time, each with its own peak and counts, so that no comparison waits
    // for the one before it. _mm_max_pd(m, p) is m > p ? m : p: a NaN leaves p.
    __m128d peaks[4];
    __m128i nans[4];
    __m128i clips[4];
    for (int k = 0; k < 4; ++k) {
        peaks[k] = _mm_set1_pd(peak);
        nans[k] = _mm_setzero_si128();
        clips[k] = _mm_setzero_si128();
    }
    const auto pair = [&](int k, double* p) {
        const __m128d v = _mm_loadu_pd(p);
        // A comparison's lane is all ones (-1) where it holds: subtracting it counts it.
        nans[k] = _mm_sub_epi64(nans[k], _mm_castpd_si128(_mm_cmpunord_pd(v, v)));
        peaks[k] = _mm_max_pd(_mm_and_pd(v, signless), peaks[k]);
        const __m128d over = _mm_cmpgt_pd(v, top);
        __m128d w = _mm_or_pd(_mm_and_pd(over, top), _mm_andnot_pd(over, v));
        const __m128d under = _mm_cmplt_pd(w, bottom);
        w = _mm_or_pd(_mm_and_pd(under, bottom), _mm_andnot_pd(under, w));
        clips[k] = _mm_sub_epi64(clips[k], _mm_castpd_si128(over));
        clips[k] = _mm_sub_epi64(clips[k], _mm_castpd_si128(under));
        _mm_storeu_pd(p, w);
    };
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 4; ++k) {
            pair(k, values + i + 2 * static_cast<std::size_t>(k));
        }
    }
    for (; i + 2 <= n; i += 2) {
        pair(0, values + i);
    }
    const __m128d peaks01 = _mm_max_pd(peaks[0], peaks[1]);
    const __m128d peaks23 = _mm_max_pd(peaks[2], peaks[3]);
    const __m128d allPeaks = _mm_max_pd(peaks01, peaks23);
    const __m128i allNans =
        _mm_add_epi64(_mm_add_epi64(nans[0], nans[1]), _mm_add_epi64(nans[2], nans[3]));
    const __m128i allClips =
        _mm_add_epi64(_mm_add_epi64(clips[0], clips[1]), _mm_add_epi64(clips[2], clips[3]));
    std::uint64_t counted[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counted), allNans);
    nan += counted[0] + counted[1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counted), allClips);
    clipped += counted[0] + counted[1];
    // The larger of the two lanes' peaks: neither is NaN.
    double lanes[2];
    _mm_storeu_pd(lanes, allPeaks);
    peak = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
#endif
    for (; i < n; ++i) {
        ClampOne(values[i], limit, clipped, nan, peak);
    }
    stats.clipped += clipped;
    stats.nan += nan;
    stats.peak = peak;
}

} // namespace kestrin
