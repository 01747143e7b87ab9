/*
 * Checks that a frame count yields a data size the 32-bit RIFF size can still carry, and builds
 * the header in memory field by field, returning the finished bytes.
 */
#include "WaveHeaderEncoder.h"

#include "ByteSink.h"
#include "WaveIo.h"

#include <cassert>

namespace kestrin {

std::optional<std::uint32_t> WaveDataBytes(std::uint64_t frames, std::uint64_t frameBytes) {
    // Dividing the limit avoids a 64-bit product that could wrap: with frameBytes 4, 1073741814
    // frames pass and one more is refused. A frameBytes of 0 skips the division and gives 0.
    if (frameBytes != 0 && frames > (UINT32_MAX - 36) / frameBytes) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(frames * frameBytes);
}

std::string EncodeWaveHeader(const WaveFormat& format, std::uint32_t dataBytes) {
    assert(dataBytes <= UINT32_MAX - 36);
    CMemoryByteSink sink;
    sink.Write("RIFF", 4);
    WriteInt32(static_cast<std::int32_t>(36 + dataBytes), sink);
    sink.Write("WAVEfmt ", 8);
    WriteInt32(16, sink);
    WriteInt16(1, sink);
    WriteInt16(format.channels, sink);
    WriteInt32(format.samplesPerSec, sink);
    WriteInt32(format.avgBytesPerSec, sink);
    WriteInt16(format.blockAlign, sink);
    WriteInt16(format.bitsPerSample, sink);
    sink.Write("data", 4);
    WriteInt32(static_cast<std::int32_t>(dataBytes), sink);
    assert(sink.Bytes().size() == kWaveHeaderBytes);
    return sink.Bytes();
}

std::string EncodeStreamingWaveHeader(const WaveFormat& format) {
    return EncodeWaveHeader(format, kStreamingDataSize);
}

} // namespace kestrin
