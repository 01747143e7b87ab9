#pragma once
// A wave's samples as plain values, for whoever looks at a wave without a window (a
// spectrum, a measurement): the wave reader's result (the same reading and refusals as
// CAnalysisState::ReadWave), the header's layout, and the samples of each channel.

#include "Biquad.h"
#include "ByteSource.h"
#include "WaveReadResult.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrin {

struct WaveSamples {
    WaveReadResult read; // when not Ok, nothing below is meaningful
    int channels = 0;    // 1 or 2, as the header says
    std::int32_t samplesPerSec = 0;
    int bitsPerSample = 0;     // 8 or 16
    std::vector<double> left;  // the first channel, in the samples' integer units
    std::vector<double> right; // the second (zeros for a mono wave); as long as left
};

WaveSamples ReadWaveSamples(CByteSource& source, const std::string& name);

// One channel (0 or 1) of the wave through the sections as the window's filter runs it
// (CAnalysisState::FilterWave: from rest, the recursion from the third sample, one clip to
// ClipLimit(bitsPerSample) after the last section): the same bits.
std::vector<double> FilterWaveChannel(const WaveSamples& wave, std::span<const Biquad> sections,
                                      int channel);

} // namespace kestrin
