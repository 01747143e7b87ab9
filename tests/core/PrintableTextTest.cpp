/*
 * Checks PrintableText from two sides. A table pairs chosen inputs with their exact expected
 * output, covering well-formed text, controls, invisible code points and malformed UTF-8. A second
 * test feeds it random bytes and walks each result sequence by sequence, so it needs no expected
 * text, only rules that hold for every output.
 */
#include "PrintableText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using kestrin::PrintableText;

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

TEST(PrintableText, ShowsWhatCannotBeSeenAndKeepsWhatCan) {
    // Some literals are split because a hex escape takes every hex digit after it: "\xBF1" would
    // be read as one escape. The input with a zero byte gets its length, 5, since a plain C string
    // would end at that byte.
    const Case cases[] = {
        {"plain ASCII", "coeff0.txt", "coeff0.txt"},
        {"Japanese", "係数.txt", "係数.txt"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1 0 0",
         "\\u{FEFF}1 0 0"},
        {"line ends and tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"other controls and DEL", std::string("x\0y\x1B\x7F", 5), "x\\x00y\\x1B\\x7F"},
        {"Latin-1 byte", "caf\xE9", "caf\\xE9"},
        {"stray continuation", "\x80z", "\\x80z"},
        {"truncated sequence at the end", "ab\xE3\x81", "ab\\xE3\\x81"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"zero-width space and joiner",
         "a\xE2\x80\x8B\xE2\x80\x8D"
         "b",
         "a\\u{200B}\\u{200D}b"},
        {"line separator", "\xE2\x80\xA8", "\\u{2028}"},
        {"C1 control", "\xC2\x85", "\\u{0085}"},
        {"soft hyphen", "\xC2\xAD", "\\u{00AD}"},
        {"no-break space is visible as a space", "\xC2\xA0", "\xC2\xA0"},
        {"emoji", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrintableText(c.in), c.out);
    }
}

// Whatever comes in, what goes out is one line of printable ASCII and untouched UTF-8
// sequences: no control byte, no byte outside a well-formed sequence.
TEST(PrintableText, AnyBytesGiveOneLineOfValidText) {
    std::mt19937 random(20261225);
    // The distribution draws int because the standard does not allow char types there.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string in(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : in) {
            c = static_cast<char>(byte(random));
        }
        const std::string out = PrintableText(in);
        SCOPED_TRACE(out);
        for (std::size_t i = 0; i < out.size();) {
            const auto b = static_cast<unsigned char>(out[i]);
            ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte at " << i;
            if (b < 0x80) {
                ++i;
                continue;
            }
            // The lead byte gives the length: 0xC2 means 2, 0xE3 means 3, 0xF0 means 4. Stray
            // continuation bytes and the overlong leads 0xC0 and 0xC1 also come out as 2, and the
            // next check rejects them.
            const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            ASSERT_GE(b, 0xC2U);
            // Must precede the loop, which reads up to out[i + n - 1].
            ASSERT_LE(i + n, out.size());
            for (std::size_t k = 1; k < n; ++k) {
                ASSERT_EQ(static_cast<unsigned char>(out[i + k]) & 0xC0U, 0x80U);
            }
            i += n;
        }
        // Text that needed nothing spelled out comes back as it was.
        if (out.find('\\') == std::string::npos) {
            // A backslash that came in with the random bytes can also skip this comparison.
            EXPECT_EQ(out, in);
        }
    }
}

} // namespace
