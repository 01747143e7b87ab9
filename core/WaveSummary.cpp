/*
 * Builds and queries a pyramid of minima and maxima over one channel. Appending first fills the
 * block left unfinished, then hands whole blocks to the kernel, lets Propagate derive the coarser
 * levels from the finest one, and keeps the tail in m_partial. Range climbs the same levels from
 * fine to coarse and scans the samples only at the ragged ends. The finest level must exist before
 * AddToPartial or GrowFinest runs, so both ways of appending create it first.
 */
#include "WaveSummary.h"
#include "WaveSummaryKernel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace kestrin {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << CWaveSummary::kFirstLevel;
// Append advances by kBlock while the kernel reads kSummaryBlock samples a block, so the two must
// agree.
static_assert(kBlock == detail::kSummaryBlock);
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
    // Adding both ends widens the range to cover r, and sets both bounds when this range was still
    // empty.
    Add(r.lo);
    Add(r.hi);
}

void CWaveSummary::Reserve(std::size_t frames) {
    // Each level needs half the blocks of the one below, rounded down: 1000 frames give 7, 3 and 1
    // blocks, so room for 14, 6 and 2 floats.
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
        // Adding a level can move the Level objects, so it must come before the references below
        // are taken.
        if (m_levels.size() == level + 1) {
            m_levels.emplace_back();
        }
        const Level& below = m_levels[level];
        Level& above = m_levels[level + 1];
        std::size_t have = above.size() / 2;
        const std::size_t want = count / 2;
        // No new pair at this level means nothing new for any level above it either.
        if (have == want) {
            return;
        }
        above.resize(2 * want);
        for (; have < want; ++have) {
            // A block is two floats, so a pair of blocks is four: block 3 above comes from floats
            // 12 to 15, which are blocks 6 and 7 below.
            const float* pair = &below[4 * have];
            above[2 * have] = std::min(pair[0], pair[2]);
            above[2 * have + 1] = std::max(pair[1], pair[3]);
        }
    }
}

// Neither counts the frame in m_frames nor updates the coarser levels; the callers do both.
void CWaveSummary::AddToPartial(float v) {
    m_partial.Add(v);
    if (++m_partialCount == kBlock) {
        m_levels[0].push_back(m_partial.empty ? kInf : m_partial.lo);
        m_levels[0].push_back(m_partial.empty ? -kInf : m_partial.hi);
        m_partial = {};
        m_partialCount = 0;
    }
}

// The pointer holds only until the finest level grows again, and the new blocks must be filled
// before Propagate reads them.
float* CWaveSummary::GrowFinest(std::size_t blocks) {
    Level& finest = m_levels[0];
    const std::size_t old = finest.size();
    finest.resize(old + 2 * blocks);
    return finest.data() + old;
}

void CWaveSummary::Append(std::span<const float> samples) {
    if (m_levels.empty()) {
        m_levels.emplace_back();
    }
    std::size_t i = 0;
    // First the block a previous Append left unfinished.
    for (; m_partialCount != 0 && i < samples.size(); ++i) {
        AddToPartial(samples[i]);
    }
    // Then whole blocks straight from the samples: the loop a reader pays for.
    const std::size_t whole = (samples.size() - i) / kBlock;
    if (whole != 0) {
        detail::FloatBlockRanges(detail::FastestSummaryPath(), samples.data() + i, whole,
                                 GrowFinest(whole));
        i += whole * kBlock;
    }
    // The finest level is complete for this call here: fewer than kBlock samples remain and the
    // partial block is empty, so the tail cannot finish another. With 100 samples pending, 300 new
    // ones split into 28 to finish that block, 2 whole blocks and a tail of 16.
    Propagate();
    for (; i < samples.size(); ++i) {
        AddToPartial(samples[i]);
    }
    m_frames += samples.size();
}

void CWaveSummary::Append(std::span<const double> samples) {
    // A few blocks at a time through a float copy that stays in the first-level cache.
    constexpr std::size_t kChunk = 64 * kBlock;
    float chunk[kChunk];
    if (m_levels.empty()) {
        m_levels.emplace_back(); // as an empty Append of floats leaves it
    }
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, samples.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            chunk[i] = static_cast<float>(samples[at + i]);
        }
        // The nested call advances m_frames. Where the chunks are cut does not matter, as an
        // unfinished block carries over to the next one.
        Append(std::span<const float>(chunk, n));
    }
}

void CWaveSummary::AppendPcm(std::span<CWaveSummary> summaries, const std::uint8_t* bytes,
                             std::size_t frames, int sampleBytes) {
    if (summaries.empty()) {
        return;
    }
    const auto channels = summaries.size();
    assert(channels <= 2 && (sampleBytes == 1 || sampleBytes == 2));
    const auto width = static_cast<std::size_t>(sampleBytes);
    const std::size_t frameBytes = channels * width;
    const auto sample = [&](std::size_t frame, std::size_t c) {
        const std::uint8_t* p = bytes + frame * frameBytes + c * width;
        // The two bytes are joined as unsigned and then reinterpreted, so FF FF becomes 65535 and
        // then -1.
        return width == 2 ? static_cast<float>(static_cast<std::int16_t>(
                                static_cast<std::uint16_t>(p[0] | (p[1] << 8))))
                          : static_cast<float>(p[0] - 128);
    };
    for (CWaveSummary& s : summaries) {
        if (s.m_levels.empty()) {
            s.m_levels.emplace_back();
        }
    }
    // Every channel's unfinished block ends at the same frame.
    const std::size_t partial = summaries[0].m_partialCount;
    // Frames needed to finish the pending block, or all of them if fewer came: with 100 pending,
    // at most 28.
    std::size_t i = partial == 0 ? 0 : std::min(frames, kBlock - partial);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < i; ++f) {
            summaries[c].AddToPartial(sample(f, c));
        }
    }
    const std::size_t whole = (frames - i) / kBlock;
    if (whole != 0) {
        float* lohi[2] = {};
        for (std::size_t c = 0; c < channels && c < 2; ++c) {
            lohi[c] = summaries[c].GrowFinest(whole);
        }
        detail::PcmBlockRanges(detail::FastestSummaryPath(), bytes + i * frameBytes, whole,
                               static_cast<int>(channels), sampleBytes, lohi);
        i += whole * kBlock;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        CWaveSummary& s = summaries[c];
        s.Propagate();
        for (std::size_t f = i; f < frames; ++f) {
            s.AddToPartial(sample(f, c));
        }
        s.m_frames += frames;
    }
}

SampleRange CWaveSummary::Range(std::span<const float> samples, std::size_t first,
                                std::size_t last) const {
    last = std::min(last, m_frames);
    SampleRange r;
    if (first >= last) {
        return r;
    }
    // Rounded up here and down below, so that only blocks lying wholly inside the range count.
    // Frames [100, 1000) give blocks 1 to 6, leaving [100, 128) and [896, 1000) to scan.
    std::size_t bf = (first + kBlock - 1) / kBlock; // first whole finest block
    std::size_t bl = last / kBlock;                 // one past the last whole finest block
    // No whole block fits, so at most 254 frames are scanned directly.
    if (bf >= bl) {
        return Scan(samples, first, last);
    }
    r.Add(Scan(samples, first, bf * kBlock));
    r.Add(Scan(samples, bl * kBlock, last));
    const auto take = [&](std::size_t level, std::size_t block) {
        const Level& blocks = m_levels[level];
        r.Add(Stored(blocks[2 * block], blocks[2 * block + 1]));
    };
    // [bf, bl) is what remains to be covered, in blocks of the current level. For blocks 1 to 6
    // the finest level gives 1 and 6, and the next level gives its blocks 1 and 2, which cover the
    // finest 2 to 5.
    for (std::size_t level = 0; bf < bl; ++level) {
        const bool top = level + 1 >= m_levels.size();
        if (top) {
            for (std::size_t b = bf; b < bl; ++b) {
                take(level, b);
            }
            break;
        }
        // An odd first block is the second half of its pair, and the coarser block would reach
        // before the range, so it is taken here.
        if (bf % 2 != 0) {
            take(level, bf++);
        }
        // An odd end leaves the last block without its partner. bf is even by now, so an odd bl is
        // still above it and the step down cannot pass it.
        if (bl % 2 != 0) {
            take(level, --bl);
        }
        // Both ends are even, so halving them names exactly the same frames one level up.
        bf /= 2;
        bl /= 2;
    }
    return r;
}

} // namespace kestrin
