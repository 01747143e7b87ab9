#pragma once
// The integer fields of a WAV file, little-endian, over the byte seams, and the rule that
// decides how much sample data a file really holds.

#include "ByteSink.h"
#include "ByteSource.h"

#include <cstdint>

namespace kestrin {

// Reads 4 bytes as a little-endian 32-bit value (callers store it as signed where the
// field is signed). When the 4 bytes cannot all be read it returns 0; whatever bytes were
// there are consumed.
std::uint32_t ReadInt32(CByteSource& source);

// Reads 2 bytes as a little-endian value 0 .. 65535. When the 2 bytes cannot both be read
// it returns 0; a lone byte is consumed.
int ReadInt16(CByteSource& source);

// Write the value's 32-bit or 16-bit pattern, least significant byte first. A failure
// shows in sink.Failed().
void WriteInt32(std::int32_t value, CByteSink& sink);
void WriteInt16(std::int16_t value, CByteSink& sink);
// One byte: the low 8 bits of value + 128 (unsigned 8-bit PCM, silence at 0x80).
void WriteInt8(std::int16_t value, CByteSink& sink);

// A declared data size at or above this is a placeholder left by a program that wrote the
// file as a stream (SoX writes 0x7FFFF000, ffmpeg 0xFFFFFFFF), never a real size.
inline constexpr std::uint32_t kStreamingDataSize = 0x7FFFF000u;

struct DataExtent {
    std::uint64_t size; // the data size to use, in bytes
    bool toEnd;         // true: the declared size was replaced by what the file holds
};

// How much sample data a file has, from the declared size and the bytes that follow the
// size field (held, counted up to the declared size, or past it for a streaming
// placeholder). When the file holds exactly the declared size, it stands. When it holds
// more, the declared size stands too, unless it is a streaming placeholder: that means "the
// data runs to the end of the file" however much is there, and the size becomes held
// rounded down to whole frames of frameBytes (>= 1). When it holds less:
// - a streaming placeholder, or a declared size more than twice what the file holds, means
//   "the data runs to the end of the file": again held in whole frames;
// - otherwise the file was cut short: the declared size stands, and the frames the file
//   lacks read as silence.
// The result is never more than twice what the file holds, so nothing allocated for it is
// out of proportion to the file.
DataExtent ResolveDataSize(std::uint32_t declared, std::uint64_t held, std::uint32_t frameBytes);

} // namespace kestrin
