#include "AnalysisState.h"
#include "ByteSource.h"
#include "WaveIo.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrin {
namespace {

// The fmt fields as read, at the widths of the members they go to.
struct FmtFields {
    std::int16_t channels = 0;
    std::int32_t samplesPerSec = 0;
    std::int32_t avgBytesPerSec = 0;
    std::int16_t blockAlign = 0;
    std::int16_t bitsPerSample = 0;
};

// More sample data than a signed 32-bit size can describe is refused before it is read.
constexpr std::uint64_t kMaxDataBytes = INT32_MAX;

WaveReadResult Refuse(WaveStatus status, const std::string& name, const std::string& why) {
    return {status, "cannot read wave file '" + name + "': " + why};
}

std::string PrintableTag(const std::uint8_t* tag) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += tag[i] >= 0x20 && tag[i] < 0x7F && tag[i] != '"' ? static_cast<char>(tag[i]) : '?';
    }
    return out;
}

WaveReadResult ReadFailure(const std::string& name, int err) {
    return Refuse(WaveStatus::ReadError, name, err != 0 ? std::strerror(err) : "read error");
}

// Reads up to want bytes of sample data into bytes. Memory grows with what the source
// really delivers, never with a size the header merely claims.
bool ReadDataBytes(CByteSource& source, std::uint64_t want, std::vector<std::uint8_t>& bytes) {
    std::uint64_t cap = want;
    if (const auto size = source.Size()) {
        const std::uint64_t left = *size > source.Position() ? *size - source.Position() : 0;
        cap = std::min(cap, left);
    } else {
        cap = std::min<std::uint64_t>(cap, std::uint64_t{1} << 16);
    }
    std::size_t have = 0;
    try {
        bytes.resize(static_cast<std::size_t>(cap));
        while (have < want) {
            if (have == bytes.size()) {
                if (source.Size()) {
                    break; // the file ends here, as its size said
                }
                bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, 2 * have)));
            }
            const std::size_t got = source.Read(bytes.data() + have, bytes.size() - have);
            have += got;
            if (got == 0) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes.resize(have);
    return true;
}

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

// Decodes count whole samples, the first being sample `first` of the data in file order
// (the start of a frame), into the channel arrays: 16-bit little-endian signed, or 8-bit
// unsigned centred on zero.
void DecodeSamples(const std::uint8_t* p, std::size_t first, std::size_t count, int channels,
                   int width, double* left, double* right) {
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

// Reads up to `bytes` bytes of sample data from the source a block at a time and decodes
// the whole samples among them, at most `samples`; a partial sample at the end is not
// taken. A read returns all it is asked for until the end of the input, and a block holds
// whole frames, so only the last block can end inside one. Memory beyond the arrays: one
// block.
void ReadAndDecode(CByteSource& source, std::uint64_t bytes, std::size_t samples, int channels,
                   int width, double* left, double* right) {
    constexpr std::size_t kBlock = std::size_t{1} << 18; // a multiple of every frame size
    std::vector<std::uint8_t> block(kBlock);
    std::size_t done = 0; // samples decoded
    while (bytes > 0 && done < samples) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBlock));
        const std::size_t got = source.Read(block.data(), want);
        bytes -= got;
        const std::size_t whole = std::min(got / static_cast<std::size_t>(width), samples - done);
        DecodeSamples(block.data(), done, whole, channels, width, left, right);
        done += whole;
        if (got < want) {
            break; // the end of the input, or a read error for the caller to see
        }
    }
}

} // namespace

WaveReadResult CAnalysisState::ReadWave(const std::string& path) {
    errno = 0;
    auto file = CFileByteSource::Open(path);
    if (!file) {
        const int err = errno;
        return {WaveStatus::CannotOpen, "cannot open wave file '" + path + "': " +
                                            (err != 0 ? std::strerror(err) : "unknown error")};
    }
    return ReadWave(*file, path);
}

WaveReadResult CAnalysisState::ReadWave(CByteSource& source, const std::string& name) {
    errno = 0;

    // RIFF header and fmt chunk at the canonical offsets; tags and sizes are not checked.
    std::uint8_t tag[8];
    source.Read(tag, 4);
    ReadInt32(source);
    source.Read(tag, 8);
    const auto fmtSize = static_cast<std::int32_t>(ReadInt32(source));
    ReadInt16(source); // the format code: decoding follows the bits per sample alone
    FmtFields fmt;
    fmt.channels = static_cast<std::int16_t>(ReadInt16(source));
    fmt.samplesPerSec = static_cast<std::int32_t>(ReadInt32(source));
    fmt.avgBytesPerSec = static_cast<std::int32_t>(ReadInt32(source));
    fmt.blockAlign = static_cast<std::int16_t>(ReadInt16(source));
    fmt.bitsPerSample = static_cast<std::int16_t>(ReadInt16(source));
    const bool headerComplete = source.Position() >= 36;
    // The fmt bytes beyond the first 16, in whole 2-byte steps: an odd size leaves its last
    // byte (and the pad byte behind it) to the chunk search. One skip instead of a read a
    // step, so that a size of 2 GiB costs nothing.
    if (fmtSize > 16) {
        source.Skip(2 * static_cast<std::uint64_t>((fmtSize - 16) / 2));
    }

    // The walk takes every size as it stands, so after an odd-sized chunk it is off by the
    // pad byte; the first such chunk is named when no data chunk turns up.
    std::string oddChunk = fmtSize > 16 && fmtSize % 2 != 0 ? "fmt " : "";
    bool found = false;
    for (;;) {
        if (source.Read(tag, 4) != 4) {
            break;
        }
        if (std::memcmp(tag, "data", 4) == 0) {
            found = true;
            break;
        }
        const std::uint32_t size = ReadInt32(source);
        if (size % 2 != 0 && oddChunk.empty()) {
            oddChunk = PrintableTag(tag);
        }
        source.Skip(size);
    }
    if (source.Failed()) {
        return ReadFailure(name, errno);
    }
    if (!found) {
        std::string why = headerComplete ? "no \"data\" chunk before the end of the file"
                                         : "the file ends inside its header";
        if (headerComplete && !oddChunk.empty()) {
            why += " (the pad byte after the odd-sized \"" + oddChunk + "\" chunk is not skipped)";
        }
        return Refuse(WaveStatus::NoDataChunk, name, why);
    }
    const std::uint32_t declared = ReadInt32(source);

    if (fmt.channels < 1) {
        return Refuse(WaveStatus::BadLayout, name,
                      "no usable layout: " + std::to_string(fmt.channels) + " channels");
    }
    if (fmt.bitsPerSample < 8 || fmt.bitsPerSample > 64) {
        return Refuse(WaveStatus::BadLayout, name,
                      "no usable layout: " + std::to_string(fmt.bitsPerSample) +
                          " bits per sample");
    }
    if (fmt.channels > 2) {
        return Refuse(WaveStatus::Unsupported, name,
                      std::to_string(fmt.channels) +
                          " channels are not supported (only mono and stereo)");
    }
    // 8..15 bits would be taken one byte a sample and 17..23 two, whatever the container
    // the file really uses; only the two exact widths decode faithfully.
    if (fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16) {
        return Refuse(WaveStatus::Unsupported, name,
                      std::to_string(fmt.bitsPerSample) +
                          "-bit samples are not supported (only 8-bit and 16-bit PCM)");
    }

    const auto bytesPerSample = static_cast<std::int16_t>(fmt.bitsPerSample / 8);
    const auto frameBytes = static_cast<std::uint32_t>(fmt.channels * bytesPerSample);

    // How much data the file holds is known from its size when it has one; then the
    // arrays are taken first and the data is decoded into them a block at a time. A source
    // of unknown length (a pipe) is read whole first, as its length decides the frame count.
    const std::optional<std::uint64_t> total = source.Size();
    std::vector<std::uint8_t> bytes;
    std::uint64_t held = 0;
    if (total) {
        const std::uint64_t left = *total > source.Position() ? *total - source.Position() : 0;
        held = std::min({std::uint64_t{declared}, kMaxDataBytes + 1, left});
    } else {
        if (!ReadDataBytes(source, std::min<std::uint64_t>(declared, kMaxDataBytes + 1), bytes)) {
            return Refuse(WaveStatus::OutOfMemory, name, "out of memory");
        }
        if (source.Failed()) {
            return ReadFailure(name, errno);
        }
        held = bytes.size();
    }
    const DataExtent extent = ResolveDataSize(declared, held, frameBytes);
    if (extent.size > kMaxDataBytes) {
        return Refuse(WaveStatus::Unsupported, name,
                      "2 GiB of sample data or more is not supported");
    }
    const auto dataSize = static_cast<std::int32_t>(extent.size);
    const auto frames = static_cast<std::int32_t>(extent.size / frameBytes);

    CSampleArray left;
    CSampleArray right;
    if (!left.Allocate(static_cast<std::size_t>(frames)) ||
        !right.Allocate(static_cast<std::size_t>(frames))) {
        return Refuse(WaveStatus::OutOfMemory, name,
                      "out of memory for " + std::to_string(frames) + " frames");
    }

    // A file cut short fills what it holds; a partial sample at its end is not taken.
    const std::size_t wanted = static_cast<std::size_t>(frames) * fmt.channels;
    if (total) {
        ReadAndDecode(source, held, wanted, fmt.channels, bytesPerSample, left.data(),
                      right.data());
        if (source.Failed()) {
            return ReadFailure(name, errno);
        }
    } else {
        const std::size_t present = std::min(wanted, bytes.size() / bytesPerSample);
        DecodeSamples(bytes.data(), 0, present, fmt.channels, bytesPerSample, left.data(),
                      right.data());
    }

    // Everything is known to be good: the state takes the new wave whole.
    m_nChannels = fmt.channels;
    m_nSamplesPerSec = fmt.samplesPerSec;
    m_fs = static_cast<double>(m_nSamplesPerSec);
    m_fMax = m_fs / 2.0;
    m_nAvgBytesPerSec = fmt.avgBytesPerSec;
    m_nBlockAlign = fmt.blockAlign;
    m_nBitsPerSample = fmt.bitsPerSample;
    m_nWaveAmp = m_nBitsPerSample == 16 ? 10000 : 100;
    m_nWaveStartPct = 0;
    m_nDataSize = dataSize;
    m_nBytesPerSample = bytesPerSample;
    m_nSampleCount = frames;
    m_pInL.Replace(std::move(left));
    m_pInR.Replace(std::move(right));
    m_bInAlloc = 1;
    ++m_nWaveSerial;
    m_bWaveLoaded = 1;
    return {};
}

bool CAnalysisState::AllocInput() {
    assert(m_nSampleCount >= 0);
    if (m_nSampleCount < 0) {
        return false;
    }
    CSampleArray left;
    CSampleArray right;
    const auto n = static_cast<std::size_t>(m_nSampleCount);
    if (!left.Allocate(n) || !right.Allocate(n)) {
        return false;
    }
    m_pInL.Replace(std::move(left));
    m_pInR.Replace(std::move(right));
    m_bInAlloc = 1;
    ++m_nWaveSerial;
    return true;
}

} // namespace kestrin
