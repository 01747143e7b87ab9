/*
 * Walks the input once and builds the escaped copy. ASCII bytes are settled in the loop itself; a
 * byte from 0x80 up goes to the decoder, whose length result decides between copying the sequence,
 * spelling out its code point and spelling out one raw byte. Each branch moves the index on by at
 * least one, so the loop ends on any input.
 */
#include "PrintableText.h"

#include <cstdint>

namespace kestrin {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4U];
    out += kHex[byte & 0xFU];
}

void AppendCodePoint(std::string& out, std::uint32_t cp) {
    out += "\\u{";
    std::string digits;
    // The loop runs at least once, so zero still gets a digit. Digits come out lowest first and go
    // in at the front: 0xAD gives "AD", padded below to "00AD".
    do {
        digits.insert(digits.begin(), kHex[cp & 0xFU]);
        cp >>= 4U;
    } while (cp != 0);
    while (digits.size() < 4) {
        digits.insert(digits.begin(), '0');
    }
    out += digits;
    out += '}';
}

bool ShowsNothing(std::uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x2060 || cp == 0xFEFF;
}

// The length of the well-formed UTF-8 sequence at the start of `rest` and its code point,
// or 0 when the first byte does not start one (the byte is then shown on its own).
std::size_t DecodeOne(std::string_view rest, std::uint32_t& cp) {
    // Reads without a check, so rest must not be empty; the caller's loop condition sees to that.
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1FU;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0FU;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07U;
        min = 0x10000;
    } else {
        return 0;
    }
    if (rest.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(rest[i]);
        if ((next & 0xC0U) != 0x80U) {
            return 0;
        }
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        cp = (cp << 6U) | (next & 0x3FU);
    }
    // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '\t') {
                out += "\\t";
            } else if (byte == '\n') {
                out += "\\n";
            } else if (byte == '\r') {
                out += "\\r";
            } else if (byte < 0x20 || byte == 0x7F) {
                AppendByte(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t length = DecodeOne(text.substr(i), cp);
        if (length == 0) {
            AppendByte(out, byte);
            // Only the lead byte is used up, so the next one is tried afresh: E3 41 becomes \xE3
            // and then A.
            ++i;
        } else if (ShowsNothing(cp)) {
            AppendCodePoint(out, cp);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace kestrin
