#pragma once
// Where a cascade stands between two blocks of one wave: for each channel and stage, the
// stage's last two inputs and outputs, and how many frames of the wave have been filtered.
//
// A default-constructed state is at rest, before frame 0 of a wave. FilterBlock
// (CascadeKernel.h) moves it on by one block; nothing else needs to write it. A state
// belongs to one wave through one cascade: carrying it across a change of the stage count
// or of the channel count gives no defined result (the coefficients may change between
// blocks; the recursion then simply goes on with the new ones).
//
// Frames 0 and 1 of every stage are outputs of 0 whatever the input (the recursion starts
// at frame 2 from a zero history), so `frames` is what tells a block starting at frame 0
// or 1 from one starting later.

#include <cstdint>

namespace kestrin {

struct CascadeState {
    static constexpr int kChannels = 8; // the most channels a run filters
    static constexpr int kStages = 64;  // the most sections (Cascade::kMaxSections)

    // [channel][stage]: x[k-1], x[k-2], y[k-1], y[k-2] of that stage, k being the next frame.
    double x1[kChannels][kStages] = {};
    double x2[kChannels][kStages] = {};
    double y1[kChannels][kStages] = {};
    double y2[kChannels][kStages] = {};
    std::uint64_t frames = 0; // frames of the wave already filtered
};

} // namespace kestrin
