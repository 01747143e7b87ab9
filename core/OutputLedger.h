#pragma once
// What the output pair of the analysis state holds: which filtering it is (the stages'
// coefficients, their count, the clip limit, the wave and its frame count), how many leading
// samples of its first channel are already filled, and the rest of that filtering when a
// paint left it for later.
//
// A paint draws only the first samples of the first channel, so it fills those and owes the
// rest here. Whatever reads the output arrays whole reaches them through CGuardedSamples,
// which settles the debt first. The owed job carries its own copy of the coefficients and
// the limit, and the input arrays it reads are kept alive here when the state replaces them,
// so settling later gives the very bits a whole filtering would have given when it was owed:
// the job runs over both channels from rest, the same FilterCascade call a whole filtering
// makes.
//
// The key also lets a filtering be skipped when the output already is (or is owed) the
// filtering asked for. A caller that may have written into the samples makes the output
// unknown (Unvouch), so such a skip can never keep what the caller wrote.
//
// The debt may also be settled in order, a block at a time (SettleBlock), so that a reader
// can take the settled frames while the rest is filtered: the block filter carries the
// recursion's state across, which gives the same bits as the one whole run.
//
// One per analysis state; not thread-safe. While one thread settles blocks, no other thread
// may call the ledger; it may read the output samples before SettledFrames() (as that thread
// last reported it, through a synchronising hand-over).

#include "CascadeKernel.h"
#include "SampleArray.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrin {

// What an output pair is the filtering of. Two keys are the same filtering when their
// stages in use, count and limit agree bit for bit and they name the same wave (the serial
// of its input pair) of the same frame count.
struct FilteringKey {
    Biquad stages[8] = {};
    int count = 0;
    double limit = 0.0;
    std::uint64_t wave = 0;
    std::size_t frames = 0;
};

bool SameFiltering(const FilteringKey& a, const FilteringKey& b);

class COutputLedger {
public:
    COutputLedger() = default;
    COutputLedger(const COutputLedger&) = delete;
    COutputLedger& operator=(const COutputLedger&) = delete;

    // The output pair now holds the filtering `key`, its first channel right in its first
    // `ready` samples; `owed`, when given, fills both channels whole (its pointers must stay
    // valid until it is settled or forgotten). Drops any earlier debt and kept arrays.
    void Record(const FilteringKey& key, std::size_t ready, std::optional<CascadeJob> owed);

    // True when the output holds, or is owed, exactly this filtering.
    bool Holds(const FilteringKey& key) const;

    // Leading samples of the first channel that are right now (the whole wave once settled).
    std::size_t Ready() const { return m_ready; }

    // Fills the first `count` samples of the first channel from the owed job (from rest,
    // so the bits are the whole run's). Requires a debt of at least `count` samples.
    void FillHead(std::size_t count);

    bool Owing() const { return m_owed.has_value(); }

    // Frames of both channels that are final: the whole wave when nothing is owed, else
    // those settled by SettleBlock so far.
    std::size_t SettledFrames() const;

    // Filters the next `frames` frames of the owed job (fewer at its end, at least one),
    // both channels, from where the last block stopped. Once the last frame is done the
    // debt is settled, as by Settle(). Requires a debt.
    void SettleBlock(std::size_t frames);

    // Runs the owed job, if any (what SettleBlock has not done yet), and lets the kept
    // arrays go. The key stays.
    void Settle();

    // The output pair has been replaced or overwritten: nothing is known, nothing owed.
    void Forget();

    // Someone may write into the samples: the debt is settled first, then the output is no
    // longer taken for any filtering.
    void Unvouch();

    // An input array is leaving the state. It is kept while the owed job reads it and freed
    // otherwise.
    void Release(CSampleArray&& array);

    // How the ledger's filterings run (CascadeKernel.h); the automatic path by default.
    // Every path gives the same bits, so the options are no part of what the output holds.
    void SetCascadeOptions(const CascadeOptions& options) { m_options = options; }
    const CascadeOptions& CascadeOptionsInUse() const { return m_options; }

private:
    void DropKept();

    std::optional<FilteringKey> m_key;
    std::size_t m_ready = 0;
    std::optional<CascadeJob> m_owed;
    CascadeState m_blocks;  // where SettleBlock stands in the owed job
    CSampleArray m_kept[2]; // at most the two inputs of the owed job
    CascadeOptions m_options;
};

} // namespace kestrin
