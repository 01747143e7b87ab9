#include "WaveFrameDecoder.h"

#include <algorithm>
#include <cassert>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrin {
namespace {

double Sample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

double Sample8(const std::uint8_t* p) {
    return p[0] - 128;
}

#if defined(__SSE2__)
// Sixteen bytes of 16-bit samples at a time. (Streaming stores past the cache would be
// slower: the arrays' pages arrive fresh from the system, their zeros still in the cache.)
void Put(double* dst, __m128d v) {
    _mm_storeu_pd(dst, v);
}

// Eight samples as 32-bit integers: (s0 s1 s2 s3) and (s4 s5 s6 s7).
void Widen(const std::uint8_t* p, __m128i& lo, __m128i& hi) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
    hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
}

std::size_t DecodeMono16(const std::uint8_t* p, std::size_t count, double* out) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i lo;
        __m128i hi;
        Widen(p + 2 * i, lo, hi);
        Put(out + i, _mm_cvtepi32_pd(lo));
        Put(out + i + 2, _mm_cvtepi32_pd(_mm_srli_si128(lo, 8)));
        Put(out + i + 4, _mm_cvtepi32_pd(hi));
        Put(out + i + 6, _mm_cvtepi32_pd(_mm_srli_si128(hi, 8)));
    }
    return i;
}

std::size_t DecodeStereo16(const std::uint8_t* p, std::size_t frames, double* l, double* r) {
    std::size_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        __m128i lo;
        __m128i hi;
        Widen(p + 4 * i, lo, hi);
        lo = _mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0)); // L0 L1 R0 R1
        hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0)); // L2 L3 R2 R3
        Put(l + i, _mm_cvtepi32_pd(lo));
        Put(r + i, _mm_cvtepi32_pd(_mm_srli_si128(lo, 8)));
        Put(l + i + 2, _mm_cvtepi32_pd(hi));
        Put(r + i + 2, _mm_cvtepi32_pd(_mm_srli_si128(hi, 8)));
    }
    return i;
}

#endif

} // namespace

void WaveFrameDecoder::Decode(const std::uint8_t* p, std::size_t first, std::size_t count,
                              double* left, double* right) const {
    assert(channels == 1 || first % 2 == 0);
    const auto sample = width == 2 ? Sample16 : Sample8;
    const auto w = static_cast<std::size_t>(width);
    if (channels == 1) {
        double* out = left + first;
        std::size_t i = 0;
#if defined(__SSE2__)
        if (width == 2) {
            i = DecodeMono16(p, count, out);
        }
#endif
        for (; i < count; ++i) {
            out[i] = sample(p + w * i);
        }
        return;
    }
    double* l = left + first / 2;
    double* r = right + first / 2;
    const std::size_t frames = count / 2;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (width == 2) {
        i = DecodeStereo16(p, frames, l, r);
    }
#endif
    for (; i < frames; ++i) {
        l[i] = sample(p + 2 * w * i);
        r[i] = sample(p + 2 * w * i + w);
    }
    if (count % 2 == 1) {
        // Data cut short inside a frame: its first sample is there.
        l[frames] = sample(p + 2 * w * frames);
    }
}

void WaveFrameDecoder::Read(CByteSource& source, std::uint64_t bytes, std::size_t samples,
                            double* left, double* right, std::span<CWaveSummary> summaries) const {
    const auto perFrame = static_cast<std::size_t>(channels);
    bool summarising = !summaries.empty();
    constexpr std::size_t kBlock = std::size_t{1} << 18; // a multiple of every frame size
    std::vector<std::uint8_t> block(kBlock);
    std::size_t done = 0; // samples decoded
    while (bytes > 0 && done < samples) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBlock));
        const std::size_t got = source.Read(block.data(), want);
        bytes -= got;
        const std::size_t whole = std::min(got / static_cast<std::size_t>(width), samples - done);
        // The summary first, while the block's bytes are still in the cache: the decoding
        // writes four times their size and would push them out.
        if (summarising) {
            CWaveSummary::AppendPcm(summaries, block.data(), whole / perFrame, width);
            summarising = whole % perFrame == 0;
        }
        Decode(block.data(), done, whole, left, right);
        done += whole;
        if (got < want) {
            break; // the end of the input, or a read error for the caller to see
        }
    }
}

} // namespace kestrin
