#pragma once
// The frame encoder: filtered doubles into PCM sample bytes, one frame after another. Each
// value becomes the integer SampleValue gives, written as its low 16 bits least significant
// first, or as its low 8 bits + 128 (unsigned 8-bit PCM); a stereo frame is left, then right.
//
// It knows nothing of headers; WaveHeaderEncoder.h writes those. Used by the window's writer
// and by the streaming filter.

#include "ClipStatistics.h"
#include "WaveFormat.h"

#include <cstddef>
#include <cstdint>

namespace kestrin {

// The integer written for an output value: truncated toward zero. NaN has none and is
// written as silence (0); values beyond the 32-bit range (never left by the filter's clip)
// stop at its ends rather than being undefined.
std::int32_t SampleValue(double v);

struct WaveFrameEncoder {
    int channels = 1; // 1 or 2
    int width = 2;    // bytes a sample: 1 or 2

    WaveFrameEncoder(int channelCount, int sampleBytes)
        : channels(channelCount), width(sampleBytes) {}
    explicit WaveFrameEncoder(const WaveFormat& format)
        : WaveFrameEncoder(format.channels, format.BytesPerSample()) {}

    std::size_t FrameBytes() const {
        return static_cast<std::size_t>(channels) * static_cast<std::size_t>(width);
    }

    // Writes count frames, from left[0 ..] (and right[0 ..] for stereo), into
    // dst[0 .. count * FrameBytes()).
    void Encode(const double* left, const double* right, std::size_t count,
                unsigned char* dst) const;

    // The bytes Encode writes for the values as ClampAndCount (ClipStatistics.h) leaves them
    // with this limit, each channel in turn, and the same counts and peak added to stats; the
    // values themselves stay as they are. One pass instead of three over the samples.
    void EncodeClamped(const double* left, const double* right, std::size_t count, double limit,
                       ClipStatistics& stats, unsigned char* dst) const;
};

} // namespace kestrin
