#include "AnalysisState.h"
#include "ByteSource.h"
#include "FileMessage.h"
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
    return {status, FileMessage(name, why)};
}

std::string PrintableTag(const std::uint8_t* tag) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += tag[i] >= 0x20 && tag[i] < 0x7F && tag[i] != '"' ? static_cast<char>(tag[i]) : '?';
    }
    return out;
}

WaveReadResult ReadFailure(const std::string& name, int err) {
    return Refuse(WaveStatus::ReadError, name,
                  err != 0 ? std::string("read error: ") + std::strerror(err) : "read error");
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

// The format code that says the samples are integer PCM, and the one that defers to a
// sub-format GUID further on in the fmt chunk.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// {00000001-0000-0010-8000-00AA00389B71} as stored: the extensible sub-format of PCM. The
// other registered sub-formats differ only in their first two bytes, a format code.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A source of unknown length may never end (a device, a pipe fed forever), so its walk
// gives up beyond what any real header holds before its data. A file of known size ends
// where its size says, and is walked to its end.
constexpr std::uint64_t kWalkLimitBytes = std::uint64_t{64} << 20;
constexpr std::uint32_t kWalkLimitChunks = 1000000;

// The common format codes, for messages (texts in UTF-8, as every message).
struct FormatCodeName {
    std::uint16_t code;
    const char* name;
};
constexpr FormatCodeName kFormatNames[] = {
    {0x0000, "unknown"},
    {0x0001, "PCM"},
    {0x0002, "Microsoft ADPCM"},
    {0x0003, "IEEE float"},
    {0x0006, "A-law"},
    {0x0007, "\xC2\xB5-law"},
    {0x0011, "IMA ADPCM"},
    {0x0031, "GSM 6.10"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG layer 3"},
    {kFormatExtensible, "extensible"},
};

// A format code by its number as stored, with its name where it is a common one.
std::string FormatName(std::uint16_t code) {
    std::string out = std::to_string(code);
    for (const FormatCodeName& f : kFormatNames) {
        if (f.code == code) {
            out += std::string(" (") + f.name + ")";
        }
    }
    return out;
}

std::string GuidText(const std::uint8_t* g) {
    // Stored as a 32-bit, two 16-bit (all little-endian) and eight single bytes.
    static const int order[16] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11};
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "{";
    for (const int i : order) {
        if (i < 0) {
            out += '-';
            continue;
        }
        out += hex[g[i] >> 4];
        out += hex[g[i] & 0xF];
    }
    for (int i = 12; i < 16; ++i) {
        out += hex[g[i] >> 4];
        out += hex[g[i] & 0xF];
    }
    return out + "}";
}

// Why a format is not read, or nothing for PCM and extensible PCM. subFormat: the GUID of
// an extensible fmt chunk, null when the chunk is too short to hold one.
std::optional<std::string> NotPcmReason(std::uint16_t format, const std::uint8_t* subFormat,
                                        std::uint32_t fmtSize) {
    if (format == kFormatPcm) {
        return std::nullopt;
    }
    if (format != kFormatExtensible) {
        return "format " + FormatName(format) + " is not PCM";
    }
    const std::string extensible = "format " + FormatName(format);
    if (subFormat == nullptr) {
        return extensible + " has no sub-format in a fmt chunk of " + std::to_string(fmtSize) +
               " bytes";
    }
    if (std::memcmp(subFormat, kPcmSubFormat, sizeof kPcmSubFormat) == 0) {
        return std::nullopt;
    }
    const bool registered = std::memcmp(subFormat + 2, kPcmSubFormat + 2, 14) == 0;
    const std::string sub =
        registered ? FormatName(static_cast<std::uint16_t>(subFormat[0] | (subFormat[1] << 8)))
                   : GuidText(subFormat);
    return extensible + " with sub-format " + sub + " is not PCM";
}

// Moves a walk forward by n bytes. On a source of unknown length it goes no further than
// just past the walk's limit, so that a size read from an endless input costs no more than
// the limit; what lies beyond is refused unread.
void WalkSkip(CByteSource& source, std::uint64_t n) {
    if (!source.Size()) {
        const std::uint64_t at = source.Position();
        n = std::min(n, at <= kWalkLimitBytes ? kWalkLimitBytes + 1 - at : 0);
    }
    source.Skip(n);
}

struct HeaderWalk {
    WaveReadResult refusal; // Ok: the source stands at the first sample
    FmtFields fmt;
    std::uint32_t declared = 0; // the data size as the file states it
};

// The header, from the first byte to the first sample: the RIFF header and the fmt chunk at
// the canonical offsets, then the chunks up to "data", and the checks that the layout is
// one this reader decodes. Only the RIFX tag (big-endian) and the "data" tag are compared.
HeaderWalk WalkHeader(CByteSource& source, const std::string& name) {
    HeaderWalk walk;
    std::uint8_t tag[8];
    if (source.Read(tag, 4) == 4 && std::memcmp(tag, "RIFX", 4) == 0) {
        walk.refusal = Refuse(WaveStatus::NotPcm, name,
                              "big-endian RIFX files are not read (only little-endian RIFF)");
        return walk;
    }
    ReadInt32(source);
    source.Read(tag, 8);
    const auto fmtSize = static_cast<std::int32_t>(ReadInt32(source));
    const auto format = static_cast<std::uint16_t>(ReadInt16(source));
    FmtFields& fmt = walk.fmt;
    fmt.channels = static_cast<std::int16_t>(ReadInt16(source));
    fmt.samplesPerSec = static_cast<std::int32_t>(ReadInt32(source));
    fmt.avgBytesPerSec = static_cast<std::int32_t>(ReadInt32(source));
    fmt.blockAlign = static_cast<std::int16_t>(ReadInt16(source));
    fmt.bitsPerSample = static_cast<std::int16_t>(ReadInt16(source));
    const bool headerComplete = source.Position() >= 36;
    // The fmt bytes beyond the first 16, in whole 2-byte steps: an odd size leaves its last
    // byte (and the pad byte behind it) to the chunk search. One skip instead of a read a
    // step, so that a size of 2 GiB costs nothing. Of an extensible chunk, the 24 bytes up
    // to the end of its sub-format are read on the way.
    std::uint64_t fmtRest = fmtSize > 16 ? 2 * static_cast<std::uint64_t>((fmtSize - 16) / 2) : 0;
    std::uint8_t extension[24];
    bool haveSubFormat = false;
    if (format == kFormatExtensible && fmtRest >= sizeof extension) {
        haveSubFormat = source.Read(extension, sizeof extension) == sizeof extension;
        fmtRest -= sizeof extension;
    }
    WalkSkip(source, fmtRest);

    // The walk takes every size as it stands, so after an odd-sized chunk it is off by the
    // pad byte; the first such chunk is named when no data chunk turns up.
    std::string oddChunk = fmtSize > 16 && fmtSize % 2 != 0 ? "fmt " : "";
    const bool unknownLength = !source.Size();
    bool found = false;
    for (std::uint32_t chunks = 0;; ++chunks) {
        const std::uint64_t at = source.Position();
        if (source.Read(tag, 4) != 4) {
            break;
        }
        if (unknownLength && (at > kWalkLimitBytes || chunks == kWalkLimitChunks)) {
            walk.refusal =
                Refuse(WaveStatus::NoDataChunk, name,
                       std::string("no \"data\" chunk within the first ") +
                           (at > kWalkLimitBytes ? "64 MiB"
                                                 : std::to_string(kWalkLimitChunks) + " chunks") +
                           " (the input is not a regular file, so its end is not known)");
            return walk;
        }
        if (std::memcmp(tag, "data", 4) == 0) {
            found = true;
            break;
        }
        const std::uint32_t size = ReadInt32(source);
        if (size % 2 != 0 && oddChunk.empty()) {
            oddChunk = PrintableTag(tag);
        }
        WalkSkip(source, size);
    }
    if (source.Failed()) {
        walk.refusal = ReadFailure(name, errno);
        return walk;
    }
    if (!found) {
        std::string why = headerComplete ? "no \"data\" chunk before the end of the file"
                                         : "the file ends inside its header";
        if (headerComplete && !oddChunk.empty()) {
            why += " (the pad byte after the odd-sized \"" + oddChunk + "\" chunk is not skipped)";
        }
        walk.refusal = Refuse(WaveStatus::NoDataChunk, name, why);
        return walk;
    }
    walk.declared = ReadInt32(source);

    // Values are shown as the file holds them, unsigned, whatever the members make of them.
    const auto channels = static_cast<std::uint16_t>(fmt.channels);
    const auto bits = static_cast<std::uint16_t>(fmt.bitsPerSample);
    // No channel at all: the fixed offsets have missed the fmt fields (an RF64 file, a chunk
    // before "fmt "), so the format code read there says nothing either.
    if (fmt.channels < 1) {
        walk.refusal = Refuse(WaveStatus::BadLayout, name,
                              "no usable layout: " + std::to_string(channels) + " channels");
        return walk;
    }
    if (const auto why = NotPcmReason(format, haveSubFormat ? extension + 8 : nullptr,
                                      static_cast<std::uint32_t>(fmtSize))) {
        walk.refusal = Refuse(WaveStatus::NotPcm, name, *why);
        return walk;
    }
    if (fmt.bitsPerSample < 8 || fmt.bitsPerSample > 64) {
        walk.refusal = Refuse(WaveStatus::BadLayout, name,
                              "no usable layout: " + std::to_string(bits) + " bits per sample");
        return walk;
    }
    if (fmt.channels > 2) {
        walk.refusal =
            Refuse(WaveStatus::Unsupported, name,
                   std::to_string(channels) + " channels are not supported (only mono and stereo)");
        return walk;
    }
    // 8..15 bits would be taken one byte a sample and 17..23 two, whatever the container
    // the file really uses; only the two exact widths decode faithfully.
    if (fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16) {
        walk.refusal = Refuse(WaveStatus::Unsupported, name,
                              std::to_string(bits) +
                                  "-bit samples are not supported (only 8-bit and 16-bit PCM)");
        return walk;
    }
    return walk;
}

} // namespace

WaveReadResult CAnalysisState::ReadWave(const std::string& path) {
    errno = 0;
    auto file = CFileByteSource::Open(path);
    if (!file) {
        const int err = errno;
        return {WaveStatus::CannotOpen,
                FileMessage(path, std::string("cannot open: ") +
                                      (err != 0 ? std::strerror(err) : "unknown error"))};
    }
    return ReadWave(*file, path);
}

WaveReadResult CAnalysisState::ReadWave(CByteSource& source, const std::string& name) {
    errno = 0;
    const HeaderWalk walk = WalkHeader(source, name);
    if (!walk.refusal.Ok()) {
        return walk.refusal;
    }
    const FmtFields& fmt = walk.fmt;
    const std::uint32_t declared = walk.declared;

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
