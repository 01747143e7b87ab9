#include "WaveIo.h"

#include <cassert>

namespace kestrin {

std::uint32_t ReadInt32(CByteSource& source) {
    std::uint8_t b[4];
    if (source.Read(b, 4) != 4) {
        return 0;
    }
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

int ReadInt16(CByteSource& source) {
    std::uint8_t b[2];
    if (source.Read(b, 2) != 2) {
        return 0;
    }
    return b[0] | (b[1] << 8);
}

void WriteInt32(std::int32_t value, CByteSink& sink) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    sink.Write(b, 4);
}

void WriteInt16(std::int16_t value, CByteSink& sink) {
    const auto v = static_cast<std::uint16_t>(value);
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    sink.Write(b, 2);
}

void WriteInt8(std::int16_t value, CByteSink& sink) {
    // Modulo 256, so the sum cannot overflow whatever the value.
    const auto b = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) + 128u);
    sink.Write(&b, 1);
}

DataExtent ResolveDataSize(std::uint32_t declared, std::uint64_t held, std::uint32_t frameBytes) {
    assert(frameBytes >= 1);
    const bool placeholder = declared >= kStreamingDataSize;
    // A placeholder that the data runs past is no size at all; taking it as one would cut
    // the wave off 4 KiB short of 2 GiB without a word.
    if (held == declared || (held > declared && !placeholder)) {
        return {declared, false};
    }
    if (placeholder || std::uint64_t{declared} > 2 * held) {
        return {held - held % frameBytes, true};
    }
    return {declared, false};
}

} // namespace kestrin
