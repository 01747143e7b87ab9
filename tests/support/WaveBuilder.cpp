/*
 * Assembles WAV files in memory as byte strings, lowest byte first whatever the host's byte order.
 * The integer helpers feed the chunk, sample and header builders, and BuildWave joins the pieces.
 * Declared sizes and derived fields can be overridden, so a header may contradict its bytes.
 */
#include "WaveBuilder.h"

namespace kestrin::test {

std::string Le16(std::uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string Le32(std::uint32_t v) {
    return Le16(static_cast<std::uint16_t>(v & 0xFFFF)) + Le16(static_cast<std::uint16_t>(v >> 16));
}

std::string Chunk(const std::string& tag, const std::string& body, bool pad) {
    std::string out = tag + Le32(static_cast<std::uint32_t>(body.size())) + body;
    // The size written above leaves out the pad byte: a 3-byte body declares 3 but occupies 4.
    if (pad && body.size() % 2 == 1) {
        out += '\0';
    }
    return out;
}

std::string Pcm16(std::initializer_list<int> samples) {
    std::string out;
    for (const int s : samples) {
        // The cast wraps negatives to two's complement: -2 becomes 0xFFFE, stored as FE FF.
        out += Le16(static_cast<std::uint16_t>(s));
    }
    return out;
}

std::string Pcm8(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes) {
        out += static_cast<char>(b);
    }
    return out;
}

std::string ExtensibleTail(std::uint16_t subFormat, std::uint16_t validBits) {
    // 22 counts what follows it: 2 + 4 + 16 GUID bytes. The explicit 14 keeps the literal's zero
    // bytes, which would otherwise end the string.
    return Le16(22) + Le16(validBits) + Le32(0) + Le16(subFormat) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

std::string BuildWave(const WaveLayout& l) {
    const std::uint16_t align =
        l.blockAlign.value_or(static_cast<std::uint16_t>(l.channels * (l.bits / 8)));
    // Uses the overridden align if there is one.
    const std::uint32_t byteRate = l.byteRate.value_or(l.rate * align);
    std::string fmt = Le16(l.format) + Le16(l.channels) + Le32(l.rate) + Le32(byteRate) +
                      Le16(align) + Le16(l.bits);
    // A fmtSize below 16 changes only the declared size; all 16 bytes are still written.
    if (l.fmtSize > 16) {
        std::string tail = l.fmtTail.substr(0, l.fmtSize - 16);
        tail.resize(l.fmtSize - 16, '\0');
        fmt += tail;
    }
    const std::string body =
        "WAVE" + std::string("fmt ") + Le32(l.fmtSize) + fmt + l.beforeData + "data" +
        Le32(l.dataSize.value_or(static_cast<std::uint32_t>(l.data.size()))) + l.data + l.afterData;
    // Counts the bytes really present, even when dataSize claims otherwise.
    return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

} // namespace kestrin::test
