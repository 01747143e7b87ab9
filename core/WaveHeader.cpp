#include "WaveHeader.h"

#include "FileMessage.h"
#include "WaveIo.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace kestrin {
namespace {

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

} // namespace

WaveReadResult WaveReadFailure(const std::string& name, int err) {
    return {WaveStatus::ReadError, CannotReadMessage(name, err)};
}

WaveHeader ParseWaveHeader(CByteSource& source, const std::string& name) {
    WaveHeader walk;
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
    WaveFormat& fmt = walk.format;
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
        walk.refusal = WaveReadFailure(name, errno);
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
    fmt.declaredDataSize = ReadInt32(source);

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

std::uint64_t DataBytesToRead(const WaveFormat& format, std::uint64_t maxBytes) {
    assert(maxBytes <= kMaxWaveDataBytes);
    if (format.declaredDataSize >= kStreamingDataSize) {
        return maxBytes + 1;
    }
    return std::min<std::uint64_t>(format.declaredDataSize, maxBytes + 1);
}

std::optional<std::uint64_t> DataBytesHeld(const WaveFormat& format, const CByteSource& source,
                                           std::uint64_t maxBytes) {
    const std::optional<std::uint64_t> total = source.Size();
    if (!total) {
        return std::nullopt;
    }
    const std::uint64_t left = *total > source.Position() ? *total - source.Position() : 0;
    return std::min(DataBytesToRead(format, maxBytes), left);
}

WaveExtent ResolveWaveExtent(const WaveFormat& format, std::uint64_t held, const std::string& name,
                             std::uint64_t maxBytes) {
    assert(maxBytes <= kMaxWaveDataBytes);
    WaveExtent out;
    const std::uint32_t frameBytes = format.FrameBytes();
    const DataExtent extent = ResolveDataSize(format.declaredDataSize, held, frameBytes);
    if (extent.size > maxBytes || (extent.toEnd && held > maxBytes)) {
        std::string why = maxBytes == kMaxWaveDataBytes
                              ? std::string("2 GiB of sample data or more")
                              : "more than " + std::to_string(maxBytes) + " bytes of sample data";
        why += " is not supported";
        if (format.declaredDataSize >= kStreamingDataSize) {
            // The header promised nothing; say why the reader went on that far.
            why += " (the header's data size " + std::to_string(format.declaredDataSize) +
                   " is a streaming placeholder, \"to the end\", and the data runs on past " +
                   (maxBytes == kMaxWaveDataBytes ? std::string("2 GiB") : "that") + ")";
        }
        out.refusal = Refuse(WaveStatus::Unsupported, name, why);
        return out;
    }
    out.dataSize = static_cast<std::int32_t>(extent.size);
    out.frames = static_cast<std::int32_t>(extent.size / frameBytes);
    out.toEnd = extent.toEnd;
    return out;
}

bool DeclaredSizeStands(const WaveFormat& format, std::uint64_t held, std::uint64_t maxBytes) {
    // A placeholder never stands: more data always changes the length. Any other size
    // that has half its data stands for every longer input (ResolveDataSize).
    const std::uint32_t declared = format.declaredDataSize;
    return declared < kStreamingDataSize && std::uint64_t{declared} <= 2 * held &&
           declared <= maxBytes;
}

} // namespace kestrin
