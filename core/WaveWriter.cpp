#include "AnalysisState.h"
#include "ByteSink.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"
#include "WaveIo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrin {
namespace {

WaveWriteResult Failure(WriteStatus status, const std::string& name, const std::string& why) {
    return {status, FileMessage(name, "cannot write: " + why)};
}

// Everything that can be refused without touching the file system: no wave, a layout the
// 44-byte header cannot describe, no filtered output for this wave.
WaveWriteResult PrepareToWrite(CAnalysisState& s, const std::string& name) {
    if (s.m_bWaveLoaded != 1) {
        return Failure(WriteStatus::NothingToWrite, name, "no wave has been read");
    }
    if ((s.m_nChannels != 1 && s.m_nChannels != 2) ||
        (s.m_nBytesPerSample != 1 && s.m_nBytesPerSample != 2) || s.m_nSampleCount < 0) {
        return Failure(WriteStatus::Unsupported, name,
                       "only mono or stereo waves of 8-bit or 16-bit samples can be written");
    }
    // Before the first repaint after a read (or before any coefficient file) there is no
    // filtering of this wave yet; the file gets what that repaint would compute.
    if (!s.HasCurrentOutput() && !s.FilterWave()) {
        return Failure(WriteStatus::NothingToWrite, name, "out of memory while filtering");
    }
    return {};
}

// The integer written for an output value: truncated toward zero. NaN has none and is
// written as silence; values beyond the 32-bit range (never left by the filter's clip)
// stop at its ends rather than being undefined.
std::int32_t SampleValue(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

#if defined(__SSE2__)
// SampleValue of two values at once, in the low two 32-bit lanes. The conversion already
// truncates toward zero and gives INT32_MIN for anything at or below it (and -inf); only NaN
// (-> 0) and values from 2^31 up (-> INT32_MAX) need mending.
__m128i SampleValues(__m128d v) {
    const __m128i t = _mm_cvttpd_epi32(v);
    const __m128i nan = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpunord_pd(v, v)), 0x08);
    const __m128i big =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(v, _mm_set1_pd(2147483648.0))), 0x08);
    const __m128i kept = _mm_andnot_si128(_mm_or_si128(nan, big), t);
    return _mm_or_si128(kept, _mm_and_si128(big, _mm_set1_epi32(INT32_MAX)));
}

// The low 16 bits of four values, two by two: eight little-endian 16-bit samples.
void Store16(unsigned char* dst, __m128d a, __m128d b, __m128d c, __m128d d) {
    const __m128i ab = _mm_unpacklo_epi64(SampleValues(a), SampleValues(b));
    const __m128i cd = _mm_unpacklo_epi64(SampleValues(c), SampleValues(d));
    // Sign-extending the low halves makes the saturating pack a plain truncation.
    const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(ab, 16), 16);
    const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(cd, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(lo, hi));
}
#endif

// The bytes of `count` frames: each value's SampleValue, as its low 16 bits least
// significant first, or as its low 8 bits + 128; channels interleaved frame by frame.
void EncodeFrames(const double* left, const double* right, std::size_t count, int channels,
                  int width, unsigned char* dst) {
    const auto put16 = [](unsigned char* p, double v) {
        const auto bits = static_cast<std::uint32_t>(SampleValue(v));
        p[0] = static_cast<unsigned char>(bits);
        p[1] = static_cast<unsigned char>(bits >> 8);
    };
    const auto put8 = [](unsigned char* p, double v) {
        *p = static_cast<unsigned char>(static_cast<std::uint32_t>(SampleValue(v)) + 128u);
    };
    std::size_t i = 0;
    if (channels == 1 && width == 2) {
#if defined(__SSE2__)
        for (; i + 8 <= count; i += 8) {
            Store16(dst + 2 * i, _mm_loadu_pd(left + i), _mm_loadu_pd(left + i + 2),
                    _mm_loadu_pd(left + i + 4), _mm_loadu_pd(left + i + 6));
        }
#endif
        for (; i < count; ++i) {
            put16(dst + 2 * i, left[i]);
        }
    } else if (channels == 1) {
        for (; i < count; ++i) {
            put8(dst + i, left[i]);
        }
    } else if (width == 2) {
#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4) {
            const __m128d l01 = _mm_loadu_pd(left + i);
            const __m128d r01 = _mm_loadu_pd(right + i);
            const __m128d l23 = _mm_loadu_pd(left + i + 2);
            const __m128d r23 = _mm_loadu_pd(right + i + 2);
            Store16(dst + 4 * i, _mm_unpacklo_pd(l01, r01), _mm_unpackhi_pd(l01, r01),
                    _mm_unpacklo_pd(l23, r23), _mm_unpackhi_pd(l23, r23));
        }
#endif
        for (; i < count; ++i) {
            put16(dst + 4 * i, left[i]);
            put16(dst + 4 * i + 2, right[i]);
        }
    } else {
        for (; i < count; ++i) {
            put8(dst + 2 * i, left[i]);
            put8(dst + 2 * i + 1, right[i]);
        }
    }
}

} // namespace

WaveWriteResult CAnalysisState::WriteWave(const std::string& path) {
    if (WaveWriteResult r = PrepareToWrite(*this, path); !r.Ok()) {
        return r;
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    if (!opened.sink) {
        return {WriteStatus::CannotOpen, FileMessage(path, "cannot write: " + opened.error)};
    }
    if (WaveWriteResult r = WriteWave(*opened.sink, path); !r.Ok()) {
        return r; // the sink removes its unfinished file
    }
    if (!opened.sink->Commit()) {
        return Failure(WriteStatus::WriteFailed, path, opened.sink->FailureReason());
    }
    return {};
}

WaveWriteResult CAnalysisState::WriteWave(CByteSink& sink, const std::string& name) {
    if (WaveWriteResult r = PrepareToWrite(*this, name); !r.Ok()) {
        return r;
    }
    const auto frames = static_cast<std::uint64_t>(m_nSampleCount);
    const auto channels = static_cast<std::uint64_t>(m_nChannels);
    const auto width = static_cast<std::uint64_t>(m_nBytesPerSample);
    // The header announces exactly the samples that follow: whole frames. That is the
    // data size as read for every file whose data is a whole number of frames; a partial
    // frame at the end of the input is not written and not announced.
    const std::uint64_t dataBytes = frames * channels * width;
    if (36 + dataBytes > UINT32_MAX) {
        return Failure(WriteStatus::Unsupported, name, "too much data for a WAV file");
    }

    sink.Write("RIFF", 4);
    WriteInt32(static_cast<std::int32_t>(36 + dataBytes), sink);
    sink.Write("WAVEfmt ", 8);
    WriteInt32(16, sink);
    WriteInt16(1, sink);
    WriteInt16(m_nChannels, sink);
    WriteInt32(m_nSamplesPerSec, sink);
    WriteInt32(m_nAvgBytesPerSec, sink);
    WriteInt16(m_nBlockAlign, sink);
    WriteInt16(m_nBitsPerSample, sink);
    sink.Write("data", 4);
    WriteInt32(static_cast<std::int32_t>(dataBytes), sink);

    // The samples are encoded a block at a time: the bytes WriteInt16 and WriteInt8 would
    // write, without a call into the sink for each.
    constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
    std::vector<unsigned char> block(kBlockBytes);
    // Read through const: the arrays settle what a paint left owed, and stay vouched for,
    // so that the next paint has nothing to filter.
    const double* const left = std::as_const(m_pOutL).data();
    const double* const right = std::as_const(m_pOutR).data();
    const std::size_t frameBytes = static_cast<std::size_t>(channels * width);
    const std::size_t framesPerBlock = kBlockBytes / frameBytes;
    for (std::uint64_t f = 0; f < frames && !sink.Failed(); f += framesPerBlock) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(framesPerBlock, frames - f));
        EncodeFrames(left + f, right + f, count, static_cast<int>(channels),
                     static_cast<int>(width), block.data());
        sink.Write(block.data(), count * frameBytes);
    }

    if (sink.Failed()) {
        return Failure(WriteStatus::WriteFailed, name, sink.FailureReason());
    }
    return {};
}

} // namespace kestrin
