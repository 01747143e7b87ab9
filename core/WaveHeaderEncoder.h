#pragma once
// The header encoder: the canonical 44-byte header of a written wave (RIFF header, a fmt
// chunk of 16 bytes with format code 1, the "data" chunk's tag and size), carrying the fmt
// fields of the format as read. The RIFF size is 36 + the data size.

#include "WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The data size that announces `frames` whole frames of frameBytes each, or nothing when the
// 32-bit RIFF size cannot hold it (36 + data > 2^32 - 1).
std::optional<std::uint32_t> WaveDataBytes(std::uint64_t frames, std::uint64_t frameBytes);

// The 44 bytes of the header for dataBytes of samples. Of the format only the fmt fields are
// used (declaredDataSize is not).
std::string EncodeWaveHeader(const WaveFormat& format, std::uint32_t dataBytes);

// The header of a wave whose length is not known when the header goes out: the data size is
// the streaming placeholder (kStreamingDataSize, WaveIo.h), which a reader takes as "the data
// runs to the end of the file".
std::string EncodeStreamingWaveHeader(const WaveFormat& format);

} // namespace kestrin
