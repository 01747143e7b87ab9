#pragma once
// A multi-resolution summary of one channel of a wave, for drawing it at any zoom: level k
// (k = kFirstLevel, kFirstLevel + 1, ...) holds the smallest and the largest sample of every
// whole block of 2^k frames, block i covering frames [i * 2^k, (i + 1) * 2^k). The summary
// takes 2 / 2^kFirstLevel floats a frame over all its levels together; the frames themselves
// stay with the wave.
//
// Built incrementally: Append takes the channel's samples block after block, of any sizes, so
// a reader fills it while it reads; a block that ends inside a 2^kFirstLevel-frame block
// keeps that part until the next Append (or until Range, which counts it through the frames
// handed to it). Not-a-number samples are left out of every minimum and maximum; a block
// without a number is kept as lo = +inf, hi = -inf.
//
// Range(samples, first, last) answers the minimum and maximum of frames [first, last) of the
// channel whose samples (the same that were appended, at least Frames() of them) it is handed:
// whole blocks from the coarsest levels that fit (at most two blocks a level), the ragged
// ends (less than 2^kFirstLevel frames each) from the samples. O(log n) for any range.
// Reserve, given the whole length first, keeps Append from ever moving the levels (and so
// from ever allocating: after Reserve(n), appending up to n frames in all cannot throw).
//
// The finest level is computed on the fastest instruction set the machine has
// (WaveSummaryKernel.h); every one gives the same bits. Samples may come as floats, as
// doubles (taken as the floats they round to: the summary of their float copy), or, for a
// reader, straight from interleaved 8- or 16-bit PCM, all channels in one pass, giving the
// summary of the samples' doubles.

#include "HugePageAllocator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrin {

struct SampleRange {
    float lo = 0.0F;
    float hi = 0.0F;
    bool empty = true; // no frame of the range holds a number
    void Add(float v);
    void Add(const SampleRange& r);
};

class CWaveSummary {
public:
    static constexpr int kFirstLevel = 7; // blocks of 128 frames at the finest level

    // Makes room for a channel of this many frames in all (a reader knows it from the
    // header), so that appending never moves the levels.
    void Reserve(std::size_t frames);
    // Adds the next samples of the channel.
    void Append(std::span<const float> samples);
    // The same for doubles, each taken as static_cast<float>.
    void Append(std::span<const double> samples);
    // Adds the next `frames` frames of interleaved PCM at bytes to summaries[c] for each
    // channel c (1 or 2 channels, as many as summaries holds): sampleBytes 2 for 16-bit
    // little-endian signed samples, 1 for 8-bit unsigned ones centred on zero (byte - 128).
    // Every summary holds the same number of frames before.
    static void AppendPcm(std::span<CWaveSummary> summaries, const std::uint8_t* bytes,
                          std::size_t frames, int sampleBytes);
    // Frames appended so far.
    std::size_t Frames() const { return m_frames; }
    // Minimum and maximum of frames [first, last), clamped to Frames(); samples is the
    // channel's (Frames() of them at least).
    SampleRange Range(std::span<const float> samples, std::size_t first, std::size_t last) const;
    // Minimum and maximum of the whole channel.
    SampleRange Whole(std::span<const float> samples) const { return Range(samples, 0, m_frames); }
    // Levels built so far (one more each time the frames double).
    std::size_t Levels() const { return m_levels.size(); }
    // Level kFirstLevel + j as it is stored: lo, hi of each whole block (+inf, -inf for a
    // block without a number).
    std::span<const float> LevelAt(std::size_t j) const { return m_levels.at(j); }

private:
    // m_levels[j] is level kFirstLevel + j: lo, hi interleaved, one pair per whole block.
    using Level = std::vector<float, CHugePageAllocator<float>>;
    std::vector<Level> m_levels;
    SampleRange m_partial; // the frames after the last whole finest block
    std::size_t m_partialCount = 0;
    std::size_t m_frames = 0;

    // Completes the coarser levels from the finest blocks appended.
    void Propagate();
    // One more frame into the unfinished finest block, which goes to the level when whole.
    void AddToPartial(float v);
    // Room for `blocks` more finest blocks; returns where the first one goes.
    float* GrowFinest(std::size_t blocks);
};

} // namespace kestrin
