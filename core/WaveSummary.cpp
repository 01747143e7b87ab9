#include "WaveSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrin {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << CWaveSummary::kFirstLevel;
constexpr float kInf = std::numeric_limits<float>::infinity();

// An empty range is stored as (+inf, -inf), so that combining two stored blocks is a plain
// min and max whatever they hold.
SampleRange Stored(float lo, float hi) {
    SampleRange r;
    if (lo <= hi) {
        r.lo = lo;
        r.hi = hi;
        r.empty = false;
    }
    return r;
}

SampleRange Scan(std::span<const float> samples, std::size_t first, std::size_t last) {
    SampleRange r;
    last = std::min(last, samples.size());
    for (std::size_t i = first; i < last; ++i) {
        r.Add(samples[i]);
    }
    return r;
}

} // namespace

void SampleRange::Add(float v) {
    if (std::isnan(v)) {
        return;
    }
    if (empty) {
        lo = hi = v;
        empty = false;
        return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

void SampleRange::Add(const SampleRange& r) {
    if (r.empty) {
        return;
    }
    Add(r.lo);
    Add(r.hi);
}

namespace {

// The smallest and largest number of one whole finest block, NaN left out: x < lo ? x : lo
// fails for a NaN x and keeps lo, which is what minps(x, lo) does lane by lane (it returns
// its second operand when either is NaN), so both roads give the same bits.
void BlockRange(const float* v, float* out) {
#if defined(__SSE2__)
    // Four minima and four maxima apart, so that no comparison waits for the one before.
    __m128 lo[4];
    __m128 hi[4];
    for (int j = 0; j < 4; ++j) {
        lo[j] = _mm_set1_ps(kInf);
        hi[j] = _mm_set1_ps(-kInf);
    }
    for (std::size_t k = 0; k < kBlock; k += 16) {
        for (int j = 0; j < 4; ++j) {
            const __m128 x = _mm_loadu_ps(v + k + 4 * static_cast<std::size_t>(j));
            lo[j] = _mm_min_ps(x, lo[j]);
            hi[j] = _mm_max_ps(x, hi[j]);
        }
    }
    // Neither operand is NaN here: the order of the combining does not matter.
    const __m128 lo4 = _mm_min_ps(_mm_min_ps(lo[0], lo[1]), _mm_min_ps(lo[2], lo[3]));
    const __m128 hi4 = _mm_max_ps(_mm_max_ps(hi[0], hi[1]), _mm_max_ps(hi[2], hi[3]));
    alignas(16) float l[4];
    alignas(16) float h[4];
    _mm_store_ps(l, lo4);
    _mm_store_ps(h, hi4);
#else
    float l[4] = {kInf, kInf, kInf, kInf};
    float h[4] = {-kInf, -kInf, -kInf, -kInf};
    for (std::size_t k = 0; k < kBlock; k += 4) {
        for (std::size_t j = 0; j < 4; ++j) {
            const float x = v[k + j];
            l[j] = x < l[j] ? x : l[j];
            h[j] = x > h[j] ? x : h[j];
        }
    }
#endif
    out[0] = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    out[1] = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
}

} // namespace

void CWaveSummary::Reserve(std::size_t frames) {
    for (std::size_t level = 0, blocks = frames / kBlock; blocks != 0; ++level, blocks /= 2) {
        if (m_levels.size() == level) {
            m_levels.emplace_back();
        }
        m_levels[level].reserve(2 * blocks);
    }
}

void CWaveSummary::Propagate() {
    // Every level holds the pairs of the level below that are whole: count / 2 blocks.
    for (std::size_t level = 0; level < m_levels.size(); ++level) {
        const std::size_t count = m_levels[level].size() / 2;
        if (count < 2) {
            return;
        }
        if (m_levels.size() == level + 1) {
            m_levels.emplace_back();
        }
        const std::vector<float>& below = m_levels[level];
        std::vector<float>& above = m_levels[level + 1];
        std::size_t have = above.size() / 2;
        const std::size_t want = count / 2;
        if (have == want) {
            return;
        }
        above.resize(2 * want);
        for (; have < want; ++have) {
            const float* pair = &below[4 * have];
            above[2 * have] = std::min(pair[0], pair[2]);
            above[2 * have + 1] = std::max(pair[1], pair[3]);
        }
    }
}

void CWaveSummary::Append(std::span<const float> samples) {
    if (m_levels.empty()) {
        m_levels.emplace_back();
    }
    std::size_t i = 0;
    // First the block a previous Append left unfinished.
    while (m_partialCount != 0 && i < samples.size()) {
        m_partial.Add(samples[i++]);
        if (++m_partialCount == kBlock) {
            m_levels[0].push_back(m_partial.empty ? kInf : m_partial.lo);
            m_levels[0].push_back(m_partial.empty ? -kInf : m_partial.hi);
            m_partial = {};
            m_partialCount = 0;
        }
    }
    // Then whole blocks straight from the samples: the loop a reader pays for.
    const std::size_t whole = (samples.size() - i) / kBlock;
    if (whole != 0) {
        std::vector<float>& finest = m_levels[0];
        const std::size_t old = finest.size();
        finest.resize(old + 2 * whole);
        for (std::size_t b = 0; b < whole; ++b) {
            BlockRange(samples.data() + i + b * kBlock, finest.data() + old + 2 * b);
        }
        i += whole * kBlock;
    }
    Propagate();
    for (; i < samples.size(); ++i) {
        m_partial.Add(samples[i]);
        ++m_partialCount;
    }
    m_frames += samples.size();
}

SampleRange CWaveSummary::Range(std::span<const float> samples, std::size_t first,
                                std::size_t last) const {
    last = std::min(last, m_frames);
    SampleRange r;
    if (first >= last) {
        return r;
    }
    std::size_t bf = (first + kBlock - 1) / kBlock; // first whole finest block
    std::size_t bl = last / kBlock;                 // one past the last whole finest block
    if (bf >= bl) {
        return Scan(samples, first, last);
    }
    r.Add(Scan(samples, first, bf * kBlock));
    r.Add(Scan(samples, bl * kBlock, last));
    const auto take = [&](std::size_t level, std::size_t block) {
        const std::vector<float>& blocks = m_levels[level];
        r.Add(Stored(blocks[2 * block], blocks[2 * block + 1]));
    };
    for (std::size_t level = 0; bf < bl; ++level) {
        const bool top = level + 1 >= m_levels.size();
        if (top) {
            for (std::size_t b = bf; b < bl; ++b) {
                take(level, b);
            }
            break;
        }
        if (bf % 2 != 0) {
            take(level, bf++);
        }
        if (bl % 2 != 0) {
            take(level, --bl);
        }
        bf /= 2;
        bl /= 2;
    }
    return r;
}

} // namespace kestrin
