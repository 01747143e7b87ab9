#pragma once
// The frame decoder: PCM sample bytes as the file holds them into one array of doubles per
// channel, in integer units. 16-bit samples are little-endian signed, 8-bit ones unsigned
// centred on zero (byte - 128); a stereo frame is left, then right.
//
// It knows nothing of headers or sizes; the caller says how many bytes and samples there
// are (WaveHeader.h decides that). Used by the window's reader and by the streaming filter.

#include "ByteSource.h"
#include "WaveFormat.h"
#include "WaveSummary.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrin {

struct WaveFrameDecoder {
    int channels = 1; // 1 or 2
    int width = 2;    // bytes a sample: 1 or 2

    WaveFrameDecoder(int channelCount, int sampleBytes)
        : channels(channelCount), width(sampleBytes) {}
    explicit WaveFrameDecoder(const WaveFormat& format)
        : WaveFrameDecoder(format.channels, format.BytesPerSample()) {}

    // Decodes `count` whole samples from p, the first being sample `first` of the data in
    // file order (the start of a frame), into left[first / channels ...] and, for stereo,
    // right[...]. An odd count of stereo samples ends inside a frame: its left sample is
    // stored, its right one is not touched.
    void Decode(const std::uint8_t* p, std::size_t first, std::size_t count, double* left,
                double* right) const;

    // Reads up to `bytes` bytes of sample data from the source a block at a time and decodes
    // the whole samples among them, at most `samples`, from sample 0 on; a partial sample at
    // the end is not taken. Stops early at the end of the input or at a read error (for the
    // caller to see in source.Failed()). Memory beyond the arrays: one block.
    //
    // summaries: empty, or one a channel, holding no frames yet: each block's whole frames
    // are appended to them as the block is decoded, while its bytes are still in the cache.
    // They stop at the first block that ends inside a frame; the caller adds the frames from
    // their Frames() on from the arrays.
    void Read(CByteSource& source, std::uint64_t bytes, std::size_t samples, double* left,
              double* right, std::span<CWaveSummary> summaries = {}) const;
};

} // namespace kestrin
