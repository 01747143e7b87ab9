#pragma once
// WAV files built byte by byte in a test, so that every layout the reader must face can be
// made exactly, including the broken ones.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace kestrin::test {

std::string Le16(std::uint16_t v);
std::string Le32(std::uint32_t v);
// Tag, size and body; pad adds the byte that RIFF puts after an odd-sized body.
std::string Chunk(const std::string& tag, const std::string& body, bool pad = false);
std::string Pcm16(std::initializer_list<int> samples);
std::string Pcm8(std::initializer_list<int> bytes);

struct WaveLayout {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::optional<std::uint32_t> byteRate;   // default: rate * blockAlign
    std::optional<std::uint16_t> blockAlign; // default: channels * bits / 8
    std::uint32_t fmtSize = 16;              // bytes beyond 16: fmtTail, then zeros
    std::string fmtTail;                     // the first fmt bytes beyond 16 (cut to fit)
    std::string beforeData;                  // chunks between fmt and data
    std::string data;                        // the sample bytes
    std::optional<std::uint32_t> dataSize;   // default: data.size()
    std::string afterData;
};

// The 24 bytes that an extensible fmt chunk holds beyond its first 16: extension size 22,
// valid bits, channel mask and the sub-format GUID of that format code (the registered
// family, {XXXXXXXX-0000-0010-8000-00AA00389B71}).
std::string ExtensibleTail(std::uint16_t subFormat, std::uint16_t validBits = 16);

// "RIFF", size, "WAVE", the fmt chunk, beforeData, "data", size, data, afterData.
std::string BuildWave(const WaveLayout& layout);

} // namespace kestrin::test
