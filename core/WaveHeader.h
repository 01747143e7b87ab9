#pragma once
// The header parser: from the first byte of a wave to its first sample, with every rule the
// reader applies before the samples, and the rules that decide how much sample data there is.
// It holds no analysis state; CAnalysisState::ReadWave and the streaming filter
// (WaveFilterStream.h) are both built on it, and `kestrin-cli info` uses it alone.
//
// The walk: RIFF header, a fmt chunk right after it (its first 16 bytes taken whatever its
// size says, the rest skipped in 2-byte steps), then chunks skipped by their sizes up to the
// "data" tag. Of the tags only "data" and the big-endian "RIFX" are compared. The format code
// must be PCM (1), or extensible (0xFFFE) with the PCM sub-format; 1 or 2 channels of 8 or 16
// bits. A source that cannot seek (a pipe) is skipped over by reading. A source of unknown
// length may never end, so its walk gives up without a "data" chunk 64 MiB or a million
// chunks into the input; a regular file is walked to its end.
//
// Refusals carry the statuses and messages of WaveReadResult.h ("NAME: reason", the header's
// values shown as the file holds them, unsigned).

#include "ByteSource.h"
#include "WaveFormat.h"
#include "WaveReadResult.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

struct WaveHeader {
    WaveReadResult refusal; // Ok: the source stands at the first sample
    WaveFormat format;      // meaningful when refusal is Ok
    bool Ok() const { return refusal.Ok(); }
};

// Reads the header from the source's current position (its start). On success the source
// stands at the first byte of sample data.
WaveHeader ParseWaveHeader(CByteSource& source, const std::string& name);

// The refusal for a read that failed: "NAME: cannot read: <errno text>".
WaveReadResult WaveReadFailure(const std::string& name, int err);

// More sample data than a signed 32-bit size can describe is refused. The functions below
// take the most they accept as maxBytes (at most this; a smaller one lets a caller, or a
// test, refuse sooner).
inline constexpr std::uint64_t kMaxWaveDataBytes = INT32_MAX;

// The most sample bytes a read takes from the source: the declared size (for a streaming
// placeholder, whatever there is), but never more than one byte beyond maxBytes (enough to
// tell that the data is too long).
std::uint64_t DataBytesToRead(const WaveFormat& format, std::uint64_t maxBytes = kMaxWaveDataBytes);

// For a source of known length standing at the first sample: the sample bytes it holds, up
// to DataBytesToRead. Nothing for a source of unknown length, whose data is counted as it
// arrives.
std::optional<std::uint64_t> DataBytesHeld(const WaveFormat& format, const CByteSource& source,
                                           std::uint64_t maxBytes = kMaxWaveDataBytes);

struct WaveExtent {
    WaveReadResult refusal;    // Unsupported when the data is more than maxBytes (2 GiB)
    std::int32_t dataSize = 0; // bytes of sample data the wave has
    std::int32_t frames = 0;   // dataSize / frame bytes, rounded down
    bool toEnd = false;        // the declared size gave way to what the file holds
};

// How much data the wave has, given the sample bytes the source holds (held, counted up to
// DataBytesToRead with the same maxBytes): ResolveDataSize (WaveIo.h), then the refusal of
// more than maxBytes. A wave whose data runs to its end is refused as soon as held is more
// than maxBytes, even when whole frames would come to less: the data goes on past what is
// taken. When the file holds fewer bytes than the extent, the frames it lacks are silence;
// a partial sample at the end is not taken.
WaveExtent ResolveWaveExtent(const WaveFormat& format, std::uint64_t held, const std::string& name,
                             std::uint64_t maxBytes = kMaxWaveDataBytes);

// True when the declared size is sure to stand once held bytes of data have come, whatever
// follows: the size ResolveWaveExtent gives now is the one it gives for any longer input.
bool DeclaredSizeStands(const WaveFormat& format, std::uint64_t held,
                        std::uint64_t maxBytes = kMaxWaveDataBytes);

} // namespace kestrin
