#include "WaveSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void CWaveSummary::PushBlock(std::size_t level, const SampleRange& r) {
    // A whole block at this level; every second one completes a block of the next.
    for (SampleRange block = r;; ++level) {
        if (m_levels.size() <= level) {
            m_levels.emplace_back();
        }
        std::vector<float>& blocks = m_levels[level];
        blocks.push_back(block.empty ? kInf : block.lo);
        blocks.push_back(block.empty ? -kInf : block.hi);
        const std::size_t count = blocks.size() / 2;
        if (count % 2 != 0) {
            return;
        }
        const float* pair = &blocks[2 * (count - 2)];
        block = Stored(std::min(pair[0], pair[2]), std::max(pair[1], pair[3]));
    }
}

void CWaveSummary::Append(std::span<const float> samples) {
    std::size_t i = 0;
    // First the block a previous Append left unfinished.
    while (m_partialCount != 0 && i < samples.size()) {
        m_partial.Add(samples[i++]);
        if (++m_partialCount == kBlock) {
            PushBlock(0, m_partial);
            m_partial = {};
            m_partialCount = 0;
        }
    }
    // Then whole blocks straight from the samples: the loop a reader pays for.
    for (; i + kBlock <= samples.size(); i += kBlock) {
        float lo = kInf;
        float hi = -kInf;
        for (std::size_t k = 0; k < kBlock; ++k) {
            const float v = samples[i + k];
            // A NaN fails both comparisons and so is left out.
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        PushBlock(0, Stored(lo, hi));
    }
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
