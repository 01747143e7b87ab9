#pragma once
// The finest level of a wave summary (WaveSummary.h): the smallest and the largest sample of
// whole blocks of kSummaryBlock frames, on each instruction set this build can use, from
// float samples or straight from interleaved integer PCM as a reader decodes it.
//
// Every path gives the same bits for the same samples, signed zeros included: the float
// paths keep the SSE2 path's sixteen lanes (sample k of a block in lane k % 16, each lane
// taking its samples in order as minps(x, lo) and maxps(x, hi)) and its order of combining
// the lanes, so a NaN sample is left out and a block without a number gives (+inf, -inf).
// Integer samples have neither NaN nor a negative zero: any order gives the same floats, and
// they are the floats of the samples' doubles (every 8- and 16-bit integer is a float).

#include <cstddef>
#include <cstdint>

namespace kestrin::detail {

inline constexpr std::size_t kSummaryBlock = 128; // frames a finest block

enum class SummaryPath {
    Portable, // plain C++, any machine
    Sse2,     // x86-64
    Avx2,     // x86-64 with AVX2
};

// Whether this build and this machine can take the path.
bool SummaryPathSupported(SummaryPath path);
// The fastest supported path (chosen once).
SummaryPath FastestSummaryPath();

// blocks whole blocks of kSummaryBlock floats from v: lohi[2b] the smallest and lohi[2b + 1]
// the largest number of block b. The path must be supported.
void FloatBlockRanges(SummaryPath path, const float* v, std::size_t blocks, float* lohi);

// blocks whole blocks of kSummaryBlock frames of interleaved PCM from p: `channels` (1 or 2)
// samples a frame of `width` bytes each (2: little-endian signed; 1: unsigned, centred on
// zero by - 128); lohi[c][2b], lohi[c][2b + 1] receive block b of channel c as above.
void PcmBlockRanges(SummaryPath path, const std::uint8_t* p, std::size_t blocks, int channels,
                    int width, float* const* lohi);

} // namespace kestrin::detail
