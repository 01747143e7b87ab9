// The scanner against the C library itself: for every text, the sequence of floats that
// repeated fscanf("%f") calls read in the "C" locale is the oracle.

#include "FloatScanner.h"
#include "ByteSource.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestrin {
namespace {

struct Reading {
    std::vector<std::uint32_t> bits; // the floats read, as bit patterns (NaN compares too)
    bool operator==(const Reading&) const = default;
};

std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

Reading ReadWithLibrary(const std::string& text) {
    Reading r;
    std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (f == nullptr) {
        ADD_FAILURE() << "fmemopen";
        return r;
    }
    float v = 0.0f;
    while (r.bits.size() < 100 && std::fscanf(f, "%f", &v) == 1) {
        r.bits.push_back(Bits(v));
    }
    std::fclose(f);
    return r;
}

Reading ReadWithScanner(const std::string& text) {
    Reading r;
    CMemoryByteSource src(text);
    CCharReader in(src);
    for (;;) {
        const ScanResult s = ScanFloat(in);
        if (s.status != ScanStatus::Value || r.bits.size() >= 100) {
            break;
        }
        r.bits.push_back(Bits(s.value));
    }
    return r;
}

const char* const kTexts[] = {
    "",
    "   \t\n ",
    "1 0 0 0 0",
    "0.1 -1.8 +2.5 .5 5. -.25",
    "1e3 1E-3 2e+2 1.5e",
    "1e 5",
    "1e+ 7",
    "1.2.3",
    "1.0, 0.5",
    "abc 1",
    "1 2 word 3",
    "- 1",
    "+",
    "-",
    ".",
    "-.",
    ".e1",
    "0x1p3 0X.8 0x1.8p-1 0xg 0x",
    "0x. 1",
    "inf -inf INF Infinity infinit nan -NaN NAN(1)",
    "infx 2",
    "i 1",
    "na 1",
    "3.4028236e38 1e39 -1e39 1e-46 1.4e-45 1e-40",
    "0.100000001490116119384765625 16777217 16777216.5",
    "00012 000 0",
    "1\x01 2",
    "\v\f\r1",
    "7\xff",
    "123456789012345678901234567890.5e-20",
    "1e-400 1e400",
    "9999999999999999999999999999999999999999999999",
};

TEST(FloatScanner, ReadsWhatTheCLibraryReads) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    for (const char* text : kTexts) {
        SCOPED_TRACE(::testing::Message() << '"' << text << '"');
        EXPECT_EQ(ReadWithScanner(text), ReadWithLibrary(text));
    }
}

TEST(FloatScanner, TellsTheEndFromText) {
    const std::string blank = "  \n";
    CMemoryByteSource blankSource(blank);
    CCharReader blankReader(blankSource);
    EXPECT_EQ(ScanFloat(blankReader).status, ScanStatus::EndOfInput);

    const std::string word = " x1";
    CMemoryByteSource wordSource(word);
    CCharReader wordReader(wordSource);
    EXPECT_EQ(ScanFloat(wordReader).status, ScanStatus::NotANumber);
}

// Qt sets the C locale from the environment. Under a comma-decimal locale the library's own
// "%f" no longer reads "0.5" as 0.5; the scanner must, and must read everything else as the
// "C" locale does.
TEST(FloatScanner, IgnoresTheProcessLocale) {
    std::vector<Reading> expected;
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    for (const char* text : kTexts) {
        expected.push_back(ReadWithLibrary(text));
    }

    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    ASSERT_NE(german, nullptr) << "the de_DE.UTF-8 locale is not generated on this machine "
                                  "(the test setup generates it)";
    // Proof that the locale is really in force: the library reads "0.5" as 0.
    EXPECT_NE(ReadWithLibrary("0.5"), ReadWithScanner("0.5"));

    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        SCOPED_TRACE(::testing::Message() << '"' << kTexts[i] << '"');
        EXPECT_EQ(ReadWithScanner(kTexts[i]), expected[i]);
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace kestrin
