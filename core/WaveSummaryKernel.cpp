#include "WaveSummaryKernel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRIN_SUMMARY_X86 1
#include <immintrin.h>
// Only these functions are compiled for AVX2, so that nothing shared is ever emitted with
// AVX2 instructions for a machine without them.
#define KESTRIN_AVX2 __attribute__((target("avx2")))
#define KESTRIN_INLINE __attribute__((always_inline)) inline
#endif

namespace kestrin::detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::size_t kLanes = 16;

// minps(a, b) and maxps(a, b) for one lane: the second operand when either is NaN or when
// they are equal (which is where the signs of zeros could part).
float MinPs(float a, float b) {
    return a < b ? a : b;
}
float MaxPs(float a, float b) {
    return a > b ? a : b;
}

void FloatBlocksPortable(const float* v, std::size_t blocks, float* lohi) {
    for (std::size_t b = 0; b < blocks; ++b, v += kSummaryBlock) {
        float lo[kLanes];
        float hi[kLanes];
        std::fill_n(lo, kLanes, kInf);
        std::fill_n(hi, kLanes, -kInf);
        for (std::size_t k = 0; k < kSummaryBlock; k += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j) {
                lo[j] = MinPs(v[k + j], lo[j]);
                hi[j] = MaxPs(v[k + j], hi[j]);
            }
        }
        // The SSE2 path's combining: four registers of four lanes, then the four lanes.
        float l[4];
        float h[4];
        for (std::size_t i = 0; i < 4; ++i) {
            l[i] = MinPs(MinPs(lo[i], lo[4 + i]), MinPs(lo[8 + i], lo[12 + i]));
            h[i] = MaxPs(MaxPs(hi[i], hi[4 + i]), MaxPs(hi[8 + i], hi[12 + i]));
        }
        lohi[2 * b] = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
        lohi[2 * b + 1] = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
    }
}

int PcmSample(const std::uint8_t* p, int width) {
    if (width == 2) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
    return p[0] - 128;
}

void PcmBlocksPortable(const std::uint8_t* p, std::size_t blocks, int channels, int width,
                       float* const* lohi) {
    const auto w = static_cast<std::size_t>(width);
    const auto frameBytes = static_cast<std::size_t>(channels) * w;
    for (std::size_t b = 0; b < blocks; ++b, p += kSummaryBlock * frameBytes) {
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* s = p + static_cast<std::size_t>(c) * w;
            int lo = PcmSample(s, width);
            int hi = lo;
            for (std::size_t i = 1; i < kSummaryBlock; ++i) {
                const int x = PcmSample(s + i * frameBytes, width);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            lohi[c][2 * b] = static_cast<float>(lo);
            lohi[c][2 * b + 1] = static_cast<float>(hi);
        }
    }
}

#ifdef KESTRIN_SUMMARY_X86

// The last step of the float paths, in the register: std::min(std::min(l0, l1),
// std::min(l2, l3)) is minps with the operands swapped (std::min(a, b) keeps a unless b < a).
KESTRIN_INLINE void FinishFloatBlock(__m128 lo4, __m128 hi4, float* out) {
    const __m128 lo2 = _mm_min_ps(_mm_shuffle_ps(lo4, lo4, _MM_SHUFFLE(2, 3, 0, 1)), lo4);
    const __m128 hi2 = _mm_max_ps(_mm_shuffle_ps(hi4, hi4, _MM_SHUFFLE(2, 3, 0, 1)), hi4);
    _mm_store_ss(out, _mm_min_ss(_mm_movehl_ps(lo2, lo2), lo2));
    _mm_store_ss(out + 1, _mm_max_ss(_mm_movehl_ps(hi2, hi2), hi2));
}

void FloatBlocksSse2(const float* v, std::size_t blocks, float* lohi) {
    for (std::size_t b = 0; b < blocks; ++b, v += kSummaryBlock) {
        // Four minima and four maxima apart, so that no comparison waits for the one before.
        __m128 lo[4];
        __m128 hi[4];
        for (int j = 0; j < 4; ++j) {
            lo[j] = _mm_set1_ps(kInf);
            hi[j] = _mm_set1_ps(-kInf);
        }
        for (std::size_t k = 0; k < kSummaryBlock; k += kLanes) {
            for (int j = 0; j < 4; ++j) {
                const __m128 x = _mm_loadu_ps(v + k + 4 * static_cast<std::size_t>(j));
                lo[j] = _mm_min_ps(x, lo[j]);
                hi[j] = _mm_max_ps(x, hi[j]);
            }
        }
        FinishFloatBlock(_mm_min_ps(_mm_min_ps(lo[0], lo[1]), _mm_min_ps(lo[2], lo[3])),
                         _mm_max_ps(_mm_max_ps(hi[0], hi[1]), _mm_max_ps(hi[2], hi[3])),
                         lohi + 2 * b);
    }
}

// Integer lanes: a frame is FrameBytes bytes of the register, so folding the register's
// halves onto each other down to one frame leaves each channel's extreme in its place.
template <int Width> struct IntOps;
template <> struct IntOps<2> {
    static KESTRIN_INLINE __m128i Min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
    static KESTRIN_INLINE __m128i Max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
    static KESTRIN_INLINE float At(__m128i v, int c) {
        const auto x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
        return static_cast<float>(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(x >> (16 * c))));
    }
};
template <> struct IntOps<1> {
    static KESTRIN_INLINE __m128i Min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    static KESTRIN_INLINE __m128i Max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    static KESTRIN_INLINE float At(__m128i v, int c) {
        const auto x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
        return static_cast<float>(static_cast<int>((x >> (8 * c)) & 0xFFU) - 128);
    }
};

template <int Width, int Channels>
KESTRIN_INLINE void FinishPcmBlock(__m128i lo, __m128i hi, std::size_t b, float* const* lohi) {
    using Ops = IntOps<Width>;
    constexpr int kFrameBytes = Width * Channels;
    lo = Ops::Min(lo, _mm_srli_si128(lo, 8));
    hi = Ops::Max(hi, _mm_srli_si128(hi, 8));
    lo = Ops::Min(lo, _mm_srli_si128(lo, 4));
    hi = Ops::Max(hi, _mm_srli_si128(hi, 4));
    if constexpr (kFrameBytes <= 2) {
        lo = Ops::Min(lo, _mm_srli_si128(lo, 2));
        hi = Ops::Max(hi, _mm_srli_si128(hi, 2));
    }
    if constexpr (kFrameBytes == 1) {
        lo = Ops::Min(lo, _mm_srli_si128(lo, 1));
        hi = Ops::Max(hi, _mm_srli_si128(hi, 1));
    }
    for (int c = 0; c < Channels; ++c) {
        lohi[c][2 * b] = Ops::At(lo, c);
        lohi[c][2 * b + 1] = Ops::At(hi, c);
    }
}

template <int Width, int Channels>
void PcmBlocksSse2(const std::uint8_t* p, std::size_t blocks, float* const* lohi) {
    using Ops = IntOps<Width>;
    constexpr std::size_t kBytes = kSummaryBlock * Width * Channels;
    for (std::size_t b = 0; b < blocks; ++b, p += kBytes) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hi = lo;
        for (std::size_t k = 16; k < kBytes; k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            lo = Ops::Min(lo, x);
            hi = Ops::Max(hi, x);
        }
        FinishPcmBlock<Width, Channels>(lo, hi, b, lohi);
    }
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

#endif

} // namespace

#ifdef KESTRIN_SUMMARY_X86
// The AVX2 functions, in the namespace that marks the program's vector paths.
namespace avx2 {
namespace {

KESTRIN_AVX2 void FloatBlocksAvx2(const float* v, std::size_t blocks, float* lohi) {
    for (std::size_t b = 0; b < blocks; ++b, v += kSummaryBlock) {
        // Lanes 0-7 and 8-15 of the SSE2 path, each register the SSE2 path's two.
        __m256 loA = _mm256_set1_ps(kInf);
        __m256 loB = loA;
        __m256 hiA = _mm256_set1_ps(-kInf);
        __m256 hiB = hiA;
        for (std::size_t k = 0; k < kSummaryBlock; k += kLanes) {
            const __m256 a = _mm256_loadu_ps(v + k);
            const __m256 c = _mm256_loadu_ps(v + k + 8);
            loA = _mm256_min_ps(a, loA);
            hiA = _mm256_max_ps(a, hiA);
            loB = _mm256_min_ps(c, loB);
            hiB = _mm256_max_ps(c, hiB);
        }
        const __m128 lo4 =
            _mm_min_ps(_mm_min_ps(_mm256_castps256_ps128(loA), _mm256_extractf128_ps(loA, 1)),
                       _mm_min_ps(_mm256_castps256_ps128(loB), _mm256_extractf128_ps(loB, 1)));
        const __m128 hi4 =
            _mm_max_ps(_mm_max_ps(_mm256_castps256_ps128(hiA), _mm256_extractf128_ps(hiA, 1)),
                       _mm_max_ps(_mm256_castps256_ps128(hiB), _mm256_extractf128_ps(hiB, 1)));
        FinishFloatBlock(lo4, hi4, lohi + 2 * b);
    }
}

template <int Width> struct WideOps;
template <> struct WideOps<2> {
    static KESTRIN_AVX2 KESTRIN_INLINE __m256i Min(__m256i a, __m256i b) {
        return _mm256_min_epi16(a, b);
    }
    static KESTRIN_AVX2 KESTRIN_INLINE __m256i Max(__m256i a, __m256i b) {
        return _mm256_max_epi16(a, b);
    }
};
template <> struct WideOps<1> {
    static KESTRIN_AVX2 KESTRIN_INLINE __m256i Min(__m256i a, __m256i b) {
        return _mm256_min_epu8(a, b);
    }
    static KESTRIN_AVX2 KESTRIN_INLINE __m256i Max(__m256i a, __m256i b) {
        return _mm256_max_epu8(a, b);
    }
};

// One block folded to a register of 16 bytes: the smallest (lo) and the largest (hi) byte
// or 16-bit lane of the block's samples in each place. 32 bytes a register hold whole
// frames, so the two halves line up frame by frame.
template <int Width, int Channels>
KESTRIN_AVX2 KESTRIN_INLINE void FoldBlock(const std::uint8_t* p, __m128i& lo, __m128i& hi) {
    using Ops = IntOps<Width>;
    using Wide = WideOps<Width>;
    constexpr std::size_t kBytes = kSummaryBlock * Width * Channels;
    __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i h = l;
    for (std::size_t k = 32; k < kBytes; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        l = Wide::Min(l, x);
        h = Wide::Max(h, x);
    }
    lo = Ops::Min(_mm256_castsi256_si128(l), _mm256_extracti128_si256(l, 1));
    hi = Ops::Max(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
}

template <int Width, int Channels>
KESTRIN_AVX2 void PcmBlocksAvx2(const std::uint8_t* p, std::size_t blocks, float* const* lohi) {
    constexpr std::size_t kBytes = kSummaryBlock * Width * Channels;
    for (std::size_t b = 0; b < blocks; ++b, p += kBytes) {
        __m128i lo;
        __m128i hi;
        FoldBlock<Width, Channels>(p, lo, hi);
        FinishPcmBlock<Width, Channels>(lo, hi, b, lohi);
    }
}

// Four blocks' registers (four 32-bit frames each) folded to one frame each, side by side:
// [a b c d], the extreme of each lane pair of frames taken by Op.
template <__m128i (*Op)(__m128i, __m128i)>
KESTRIN_AVX2 KESTRIN_INLINE __m128i FoldFour(const __m128i* v) {
    const __m128i ab = Op(_mm_unpacklo_epi64(v[0], v[1]), _mm_unpackhi_epi64(v[0], v[1]));
    const __m128i cd = Op(_mm_unpacklo_epi64(v[2], v[3]), _mm_unpackhi_epi64(v[2], v[3]));
    const __m128 abf = _mm_castsi128_ps(ab);
    const __m128 cdf = _mm_castsi128_ps(cd);
    return Op(_mm_castps_si128(_mm_shuffle_ps(abf, cdf, _MM_SHUFFLE(2, 0, 2, 0))),
              _mm_castps_si128(_mm_shuffle_ps(abf, cdf, _MM_SHUFFLE(3, 1, 3, 1))));
}

// 16-bit PCM four blocks at a time, so that folding the lanes and turning them into floats is
// shared by four blocks instead of done for each; the blocks left over as PcmBlocksAvx2 does.
// Integer extremes do not depend on the order they are taken in: the same floats.
template <int Channels>
KESTRIN_AVX2 void Pcm16BlocksAvx2(const std::uint8_t* p, std::size_t blocks, float* const* lohi) {
    constexpr std::size_t kBytes = kSummaryBlock * 2 * Channels;
    std::size_t b = 0;
    for (; b + 4 <= blocks; b += 4, p += 4 * kBytes) {
        __m128i lo[4];
        __m128i hi[4];
        for (std::size_t k = 0; k < 4; ++k) {
            FoldBlock<2, Channels>(p + k * kBytes, lo[k], hi[k]);
        }
        __m128i l = FoldFour<IntOps<2>::Min>(lo);
        __m128i h = FoldFour<IntOps<2>::Max>(hi);
        if constexpr (Channels == 1) {
            // A frame is one sample: the two of each 32 bits, into the low lane.
            l = _mm_min_epi16(l, _mm_srli_epi32(l, 16));
            h = _mm_max_epi16(h, _mm_srli_epi32(h, 16));
        }
        // Channel 0's lo, hi of each block in the even and odd lanes, then as floats.
        const __m128i c0 = _mm_blend_epi16(l, _mm_slli_epi32(h, 16), 0xAA);
        _mm256_storeu_ps(lohi[0] + 2 * b, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(c0)));
        if constexpr (Channels == 2) {
            const __m128i c1 = _mm_blend_epi16(_mm_srli_epi32(l, 16), h, 0xAA);
            _mm256_storeu_ps(lohi[1] + 2 * b, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(c1)));
        }
    }
    float* rest[2] = {lohi[0] + 2 * b, Channels == 2 ? lohi[1] + 2 * b : nullptr};
    PcmBlocksAvx2<2, Channels>(p, blocks - b, rest);
}

} // namespace
} // namespace avx2
#endif

bool SummaryPathSupported(SummaryPath path) {
    if (path == SummaryPath::Portable) {
        return true;
    }
#ifdef KESTRIN_SUMMARY_X86
    return path == SummaryPath::Sse2 || HasAvx2();
#else
    return false;
#endif
}

SummaryPath FastestSummaryPath() {
    static const SummaryPath fastest = SummaryPathSupported(SummaryPath::Avx2) ? SummaryPath::Avx2
                                       : SummaryPathSupported(SummaryPath::Sse2)
                                           ? SummaryPath::Sse2
                                           : SummaryPath::Portable;
    return fastest;
}

void FloatBlockRanges(SummaryPath path, const float* v, std::size_t blocks, float* lohi) {
#ifdef KESTRIN_SUMMARY_X86
    if (path == SummaryPath::Avx2) {
        avx2::FloatBlocksAvx2(v, blocks, lohi);
        return;
    }
    if (path == SummaryPath::Sse2) {
        FloatBlocksSse2(v, blocks, lohi);
        return;
    }
#endif
    FloatBlocksPortable(v, blocks, lohi);
}

void PcmBlockRanges(SummaryPath path, const std::uint8_t* p, std::size_t blocks, int channels,
                    int width, float* const* lohi) {
#ifdef KESTRIN_SUMMARY_X86
    const bool stereo = channels == 2;
    if (path == SummaryPath::Avx2) {
        if (width == 2) {
            stereo ? avx2::Pcm16BlocksAvx2<2>(p, blocks, lohi)
                   : avx2::Pcm16BlocksAvx2<1>(p, blocks, lohi);
        } else {
            stereo ? avx2::PcmBlocksAvx2<1, 2>(p, blocks, lohi)
                   : avx2::PcmBlocksAvx2<1, 1>(p, blocks, lohi);
        }
        return;
    }
    if (path == SummaryPath::Sse2) {
        if (width == 2) {
            stereo ? PcmBlocksSse2<2, 2>(p, blocks, lohi) : PcmBlocksSse2<2, 1>(p, blocks, lohi);
        } else {
            stereo ? PcmBlocksSse2<1, 2>(p, blocks, lohi) : PcmBlocksSse2<1, 1>(p, blocks, lohi);
        }
        return;
    }
#endif
    PcmBlocksPortable(p, blocks, channels, width, lohi);
}

} // namespace kestrin::detail
