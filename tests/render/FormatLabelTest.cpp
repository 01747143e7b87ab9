/*
 * Compares FormatLabel with the C library's printf output while the process runs under a locale
 * with a decimal comma, and checks that the call leaves that locale in place. The fixture sets the
 * German locale and restores "C" afterwards; CReference also switches to "C" and stays there, so
 * the order of calls within a test matters.
 */
#include "FormatLabel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace kestrin {
namespace {

// The C library's own output in the "C" locale: the reference the labels must match.
std::string CReference(const char* format, double value) {
    std::setlocale(LC_ALL, "C");
    char buf[512];
    // The longest text asked for is -1e300 with nine decimals, 4 + 1 + 301 + 1 + 9 = 316
    // characters, so n stays below the buffer size.
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf, static_cast<std::size_t>(n));
}

class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the de_DE.UTF-8 locale is not generated on this machine (the test setup does it)";
        // Proves that the comma is in force; with a point here the tests below would pass without
        // showing anything.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        ASSERT_STREQ(buf, "0,5") << "the locale does not use a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanLocale, LabelsKeepTheDecimalPointAndMatchTheCLibrary) {
    const char* formats[] = {"%10.3f", "%5.1f", "%7.4f", "a0 =%13.9f"};
    const double values[] = {0.0,
                             5512.5,
                             11025.0,
                             -100.0,
                             0.1f,
                             -1.8f,
                             123456.5,
                             0.0113378684807256,
                             2.5e-7,
                             -0.0,
                             0.125, // a tie: printf rounds the exact binary value
                             1e300,
                             -1e300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan("")};
    for (const char* f : formats) {
        for (const double v : values) {
            SCOPED_TRACE(std::string(f) + " of " + std::to_string(v));
            // Needed on every pass, because CReference left the "C" locale behind on the pass
            // before.
            std::setlocale(LC_ALL, "de_DE.UTF-8");
            const std::string got = FormatLabel(f, v);
            EXPECT_EQ(got.find(','), std::string::npos);
            EXPECT_EQ(got, CReference(f, v));
        }
    }
}

TEST_F(GermanLocale, TheProcessLocaleIsLeftAsItWas) {
    (void)FormatLabel("%5.1f", 20.0);
    // snprintf follows the process locale, so a comma here shows that the call left it unchanged.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5");
}

TEST(FormatLabel, WideValuesAreFormattedWhole) {
    // A tiny sampling frequency makes a time label 300-odd characters long.
    const std::string huge = FormatLabel("%7.4f", 500 / 1e-300);
    // 500 / 1e-300 is about 5e302, which has 303 digits before the point; the point and four
    // decimals add 5.
    EXPECT_EQ(huge.size(), 303u + 5u);
    EXPECT_EQ(huge, CReference("%7.4f", 500 / 1e-300));
    EXPECT_EQ(huge.substr(huge.size() - 5), ".0000");
    EXPECT_EQ(FormatLabel("%7.4f", 500 / 0.0), "    inf");
    EXPECT_EQ(FormatLabel("%6lld", -2147483648LL), "-2147483648");
    EXPECT_EQ(FormatLabel("IIR %2d", 1), "IIR  1");
    EXPECT_EQ(FormatLabel("%s", ""), "");
}

} // namespace
} // namespace kestrin
