#pragma once
// The layout of a PCM wave as its header states it: the fmt fields, at the widths of the
// analysis state's members they go to, and the data size the "data" chunk declares.
//
// A plain value: the header parser (WaveHeader.h) fills it, the header encoder
// (WaveHeaderEncoder.h) writes it back out. It says nothing about how much data the file
// really holds; that is decided from the source (WaveHeader.h: ResolveWaveExtent).

#include <cstdint>

namespace kestrin {

struct WaveFormat {
    std::int16_t channels = 0;
    std::int32_t samplesPerSec = 0; // Hz
    std::int32_t avgBytesPerSec = 0;
    std::int16_t blockAlign = 0;
    std::int16_t bitsPerSample = 0;
    std::uint32_t declaredDataSize = 0; // bytes, as the file states it

    // Bytes a sample takes in the file: bits / 8 (1 or 2 for a format that was read).
    int BytesPerSample() const { return bitsPerSample / 8; }
    // Bytes a frame (one sample of every channel) takes.
    std::uint32_t FrameBytes() const {
        return static_cast<std::uint32_t>(channels * BytesPerSample());
    }
};

// The clip limit after the cascade for samples of that many bits: 2^(bits-1) - 1, built by
// doubling in double precision (127 for 8 bits, 32767 for 16).
inline double ClipLimit(int bitsPerSample) {
    double limit = 1.0;
    for (int i = 0; i < bitsPerSample - 1; ++i) {
        limit = limit * 2.0;
    }
    return limit - 1.0;
}

// The clip after the cascade, the one definition of it: first the top, v > limit -> limit,
// then the bottom, v < -limit -> -limit; a NaN fails both tests and passes. The vector
// paths clip the same way, a lane at a time (CascadeRegister.h: StoreLast).
inline double ClipSample(double v, double limit) {
    if (v > limit) {
        v = limit;
    }
    if (v < -limit) {
        v = -limit;
    }
    return v;
}

} // namespace kestrin
