/*
 * Tracks which filtering the output pair holds and runs the part still owed, either whole or in
 * blocks. Record starts a debt; FillHead extends the finished start of the first channel without
 * reducing the debt, while Settle and SettleBlock pay it off. Input arrays handed to Release stay
 * alive as long as the owed job points into them.
 */
#include "OutputLedger.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

namespace kestrin {
namespace {

// Compares representations, not values: 0.0 and -0.0 differ, while a NaN matches one with the same
// bits.
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

void COutputLedger::DropKept() {
    m_kept[0].Release();
    m_kept[1].Release();
}

bool SameFiltering(const FilteringKey& a, const FilteringKey& b) {
    if (a.count != b.count || a.wave != b.wave || a.frames != b.frames ||
        !SameBits(a.limit, b.limit)) {
        return false;
    }
    // Only the stages in use take part: the kernel reads no others.
    for (int s = 0; s < a.count; ++s) {
        const Biquad& x = a.stages[s];
        const Biquad& y = b.stages[s];
        if (!SameBits(x.a0, y.a0) || !SameBits(x.a1, y.a1) || !SameBits(x.a2, y.a2) ||
            !SameBits(x.b1, y.b1) || !SameBits(x.b2, y.b2)) {
            return false;
        }
    }
    return true;
}

void COutputLedger::Record(const FilteringKey& key, std::size_t ready,
                           std::optional<CascadeJob> owed) {
    assert(!owed || (owed->channels == 2 && owed->n == key.frames && ready <= owed->n));
    m_key = key;
    m_ready = ready;
    m_owed = owed;
    m_blocks = {};
    DropKept();
}

bool COutputLedger::Holds(const FilteringKey& key) const {
    return m_key.has_value() && SameFiltering(*m_key, key);
}

void COutputLedger::FillHead(std::size_t count) {
    assert(m_owed && count <= m_owed->n);
    if (!m_owed || count <= m_ready) {
        return;
    }
    // Starts again at frame 0 because no recursion state is kept for the head: going from 100
    // ready samples to 400 filters all 400.
    CascadeJob head = *m_owed;
    head.n = count;
    head.channels = 1;
    FilterCascade(head, m_options);
    m_ready = count;
}

std::size_t COutputLedger::SettledFrames() const {
    if (!m_owed) {
        return m_key ? m_key->frames : 0;
    }
    return static_cast<std::size_t>(m_blocks.frames);
}

void COutputLedger::SettleBlock(std::size_t frames) {
    assert(m_owed && frames > 0);
    if (!m_owed) {
        return;
    }
    const auto done = static_cast<std::size_t>(m_blocks.frames);
    CascadeJob block = *m_owed;
    // With 1000 frames owed and 800 done, a request for 300 is cut to 200, and the pointers below
    // move on by 800.
    block.n = std::min(frames, m_owed->n - done);
    for (int c = 0; c < 2; ++c) {
        block.in[c] = m_owed->in[c] + done;
        block.out[c] = m_owed->out[c] + done;
    }
    FilterBlock(block, m_blocks, m_options);
    // An earlier FillHead may have gone further than the blocks, so the count must not fall back.
    m_ready = std::max(m_ready, static_cast<std::size_t>(m_blocks.frames));
    if (m_blocks.frames == m_owed->n) {
        m_owed.reset();
        m_blocks = {};
        DropKept();
    }
}

void COutputLedger::Settle() {
    if (!m_owed) {
        return;
    }
    if (m_blocks.frames > 0) {
        // The rest as one more block, from where the blocks stopped.
        SettleBlock(m_owed->n - static_cast<std::size_t>(m_blocks.frames));
        return;
    }
    // The whole run again, the head included: its bits are the same, and one call keeps
    // the result exactly the one a whole filtering gives.
    FilterCascade(*m_owed, m_options);
    m_ready = m_owed->n;
    m_owed.reset();
    DropKept();
}

// Drops the debt without running it, unlike Settle.
void COutputLedger::Forget() {
    m_key.reset();
    m_ready = 0;
    m_owed.reset();
    m_blocks = {};
    DropKept();
}

void COutputLedger::Unvouch() {
    // Settling must come first: run later, the owed job would overwrite what the caller wrote.
    Settle();
    m_key.reset();
}

void COutputLedger::Release(CSampleArray&& array) {
    // Ownership is matched by data pointer, since the owed job holds only raw pointers to its
    // inputs. Two slots suffice for its two channels.
    if (m_owed && array.Allocated() &&
        (array.data() == m_owed->in[0] || array.data() == m_owed->in[1])) {
        CSampleArray& slot = m_kept[0].Allocated() ? m_kept[1] : m_kept[0];
        assert(!slot.Allocated());
        slot = std::move(array);
        return;
    }
    array.Release();
}

} // namespace kestrin
