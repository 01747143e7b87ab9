#include "DecimalNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace kestrin {
namespace {

CDecimalNumber D(const std::string& text) {
    const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(CDecimalNumber{});
}

std::uint32_t Bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::uint64_t Bits(double d) {
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The exact decimal expansion of a double of magnitude 0.01 to 100 and a 24-bit significand
// plus one bit, as the midpoints below are: at most 33 significant digits, so 60 are exact.
std::string ExactText(double v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.60e", v);
    return buf;
}

// The digits of "d.ddd...e+XX" as an integer string and the power of ten of its last digit.
std::pair<std::string, int> IntegerDigits(const std::string& text) {
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(1, 1);
    const int exp10 = std::stoi(text.substr(e + 1)) - static_cast<int>(digits.size() - 1);
    return {digits, exp10};
}

// digits * 7, exactly.
std::string TimesSeven(const std::string& digits) {
    std::string out(digits.size() + 1, '0');
    int carry = 0;
    for (std::size_t k = digits.size(); k-- > 0;) {
        const int v = (digits[k] - '0') * 7 + carry;
        out[k + 1] = static_cast<char>('0' + v % 10);
        carry = v / 10;
    }
    out[0] = static_cast<char>('0' + carry);
    return out;
}

struct ParseCase {
    const char* text;
    CDecimalNumber::ParseStatus status;
    const char* digits; // when Ok
    int exponent;
    bool negative;
};

TEST(DecimalNumber, ParsesExactlyTheDecimalSyntax) {
    using S = CDecimalNumber::ParseStatus;
    const ParseCase cases[] = {
        {"0", S::Ok, "", 0, false},
        {"-0.000", S::Ok, "", 0, false},
        {"1", S::Ok, "1", 0, false},
        {"+1.50", S::Ok, "15", -1, false},
        {"-0.00125", S::Ok, "125", -5, true},
        {"1200", S::Ok, "12", 2, false},
        {".5", S::Ok, "5", -1, false},
        {"5.", S::Ok, "5", 0, false},
        {"1.5e3", S::Ok, "15", 2, false},
        {"1.5E-3", S::Ok, "15", -4, false},
        {"2e+0", S::Ok, "2", 0, false},
        {"1e400", S::Ok, "1", 400, false},
        {"1e-400", S::Ok, "1", -400, false},
        {"0e999999999999", S::Ok, "", 0, false},
        {"1e401", S::OutOfRange, "", 0, false},
        {"1e99999999999999999999", S::OutOfRange, "", 0, false},
        {"-1.5e401", S::OutOfRange, "", 0, false},
        // Below 1e-400 a number underflows to zero, as strtod takes it, whatever its sign.
        {"0.1e-400", S::Ok, "", 0, false},
        {"1e-401", S::Ok, "", 0, false},
        {"-1e-401", S::Ok, "", 0, false},
        {"1e-99999999999999999999", S::Ok, "", 0, false},
        {"", S::NotANumber, "", 0, false},
        {"-", S::NotANumber, "", 0, false},
        {".", S::NotANumber, "", 0, false},
        {"e5", S::NotANumber, "", 0, false},
        {"1e", S::NotANumber, "", 0, false},
        {"1e+", S::NotANumber, "", 0, false},
        {"1.5f", S::NotANumber, "", 0, false},
        {"0x1p3", S::NotANumber, "", 0, false},
        {"inf", S::NotANumber, "", 0, false},
        {"nan", S::NotANumber, "", 0, false},
        {"1,5", S::NotANumber, "", 0, false},
        {" 1", S::NotANumber, "", 0, false},
        {"1..2", S::NotANumber, "", 0, false},
        {"--1", S::NotANumber, "", 0, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CDecimalNumber::ParseStatus status = S::Ok;
        const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(c.text, &status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(d.has_value(), c.status == S::Ok);
        if (d) {
            EXPECT_EQ(d->Digits(), c.digits);
            EXPECT_EQ(d->Exponent(), c.exponent);
            EXPECT_EQ(d->IsNegative(), c.negative);
        }
    }
    EXPECT_TRUE(CDecimalNumber::Parse("0." + std::string(1000, '7')).has_value());
    CDecimalNumber::ParseStatus status = S::Ok;
    EXPECT_FALSE(CDecimalNumber::Parse("0." + std::string(1001, '7'), &status));
    EXPECT_EQ(status, S::TooManyDigits);
    // Leading and trailing zeros do not count as digits.
    EXPECT_TRUE(CDecimalNumber::Parse("0.000" + std::string(1000, '7') + "000"));
}

// With a divisor of 1 the result must be what the C library's correctly rounded
// conversions give, for decimals of every length and magnitude.
TEST(DecimalNumber, AgreesWithTheLibraryConversionsOnRandomDecimals) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    std::mt19937_64 rng(20240613);
    const CDecimalNumber one = CDecimalNumber::One();
    for (int i = 0; i < 20000; ++i) {
        std::string text = (rng() % 2) ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 30);
        for (int k = 0; k < digits; ++k) {
            text.push_back(static_cast<char>('0' + rng() % 10));
            if (k == static_cast<int>(rng() % digits)) {
                text.push_back('.');
            }
        }
        const int exp = static_cast<int>(rng() % 100) - 60;
        text += "e" + std::to_string(exp);
        SCOPED_TRACE(text);
        if (text.find("..") != std::string::npos || std::count(text.begin(), text.end(), '.') > 1) {
            continue;
        }
        const std::optional<float> f = NearestFloat(D(text), one);
        const float want = std::strtof(text.c_str(), nullptr);
        ASSERT_EQ(f.has_value(), std::isfinite(want));
        if (f) {
            EXPECT_EQ(Bits(*f), Bits(want == 0.0f ? 0.0f : want));
        }
        const std::optional<double> d = NearestDouble(D(text), one);
        const double wantD = std::strtod(text.c_str(), nullptr);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(Bits(*d), Bits(wantD == 0.0 ? 0.0 : wantD));
    }
}

// Beyond the range of every binary format the library and the reader agree on both sides:
// an underflow is the value 0 (strtod: 0 with ERANGE), an overflow has no finite value.
TEST(DecimalNumber, UnderflowIsZeroAndOverflowIsRefusedAsByTheLibrary) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    const CDecimalNumber one = CDecimalNumber::One();
    for (const char* tiny : {"1e-400", "9.99e-401", "1e-401", "-1e-401", "3e-1000", "1e-330"}) {
        SCOPED_TRACE(tiny);
        errno = 0;
        EXPECT_EQ(std::strtod(tiny, nullptr), 0.0);
        EXPECT_EQ(errno, ERANGE);
        const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(tiny);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(NearestDouble(*d, one), std::optional<double>(0.0));
        EXPECT_EQ(NearestFloat(*d, one), std::optional<float>(0.0f));
    }
    for (const char* huge : {"1e400", "1e401", "-2e309"}) {
        SCOPED_TRACE(huge);
        EXPECT_TRUE(std::isinf(std::strtod(huge, nullptr)));
        const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(huge);
        EXPECT_FALSE(d && NearestDouble(*d, one));
    }
}

// Quotients whose exact value lies a hair beside the midpoint of two floats: rounding to a
// double first lands on the midpoint itself, and the tie then goes to the even float,
// which is the wrong one for half of these cases.
TEST(DecimalNumber, RoundsTheExactQuotientOnceBesideAMidpoint) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pick(0.01f, 100.0f);
    int differsFromDoubleRounding = 0;
    for (int i = 0; i < 400; ++i) {
        const float lo = pick(rng);
        const float hi = std::nextafter(lo, INFINITY);
        const double mid = (static_cast<double>(lo) + static_cast<double>(hi)) / 2.0; // exact
        const bool up = (i % 2) == 0;
        ASSERT_EQ(std::strtod(ExactText(mid).c_str(), nullptr), mid);
        // The midpoint with 40 more zero digits, then one unit more or less in the last one.
        auto [digits, exp10] = IntegerDigits(ExactText(mid));
        digits += std::string(40, '0');
        exp10 -= 40;
        if (up) {
            digits.back() = '1';
        } else {
            std::size_t k = digits.size() - 1;
            while (digits[k] == '0') {
                digits[k--] = '9';
            }
            --digits[k];
        }
        const std::string num = digits + "e" + std::to_string(exp10);
        const std::string scaled = TimesSeven(digits) + "e" + std::to_string(exp10);
        SCOPED_TRACE(num);

        const std::optional<float> direct = NearestFloat(D(num), CDecimalNumber::One());
        const std::optional<float> divided = NearestFloat(D(scaled), D("7"));
        ASSERT_TRUE(direct && divided);
        EXPECT_EQ(Bits(*direct), Bits(up ? hi : lo));
        EXPECT_EQ(Bits(*divided), Bits(up ? hi : lo));
        const float viaDouble = static_cast<float>(mid);
        differsFromDoubleRounding += Bits(viaDouble) != Bits(*divided);
        // The midpoint itself ties to the even float.
        const std::optional<float> tie = NearestFloat(D(ExactText(mid)), CDecimalNumber::One());
        ASSERT_TRUE(tie);
        EXPECT_EQ(Bits(*tie) % 2, 0u);
    }
    EXPECT_GT(differsFromDoubleRounding, 100); // the cases do tell the two apart
}

TEST(DecimalNumber, SignsZerosAndTheEndsOfTheRange) {
    struct Case {
        const char* num;
        const char* den;
        bool finite;
        float want;
    };
    const Case cases[] = {
        {"1", "3", true, 1.0f / 3.0f},
        {"-1", "3", true, -1.0f / 3.0f},
        {"1", "-4", true, -0.25f},
        {"-2", "-8", true, 0.25f},
        {"0", "-3", true, 0.0f},
        {"-0", "5", true, 0.0f},
        {"3.4028234663852886e38", "1", true, FLT_MAX},
        {"3.4028235677973366e38", "1", true, FLT_MAX}, // just below the halfway point
        {"3.4028235677973367e38", "1", false, 0.0f},   // just above it
        {"6.8056469327705772e38", "2", true, FLT_MAX},
        {"1e39", "10", true, 1e38f},
        {"1e-45", "1", true, 1.40129846e-45f},      // the least subnormal
        {"7.006492321624085e-46", "1", true, 0.0f}, // a hair below half of it
        {"7.006492321624086e-46", "1", true, 1.40129846e-45f},
        {"1e-400", "1e-400", true, 1.0f},
        {"1e400", "1e399", true, 10.0f},
        {"2.5e-44", "1e-44", true, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + " / " + c.den);
        const std::optional<float> f = NearestFloat(D(c.num), D(c.den));
        ASSERT_EQ(f.has_value(), c.finite);
        if (f) {
            EXPECT_EQ(Bits(*f), Bits(c.want));
        }
    }
    EXPECT_FALSE(NearestDouble(D("1e400"), D("1e-400")));
    EXPECT_EQ(NearestDouble(D("1"), D("1e400")).value_or(-1.0), 0.0);
    EXPECT_EQ(Bits(NearestDouble(D("-1"), D("1e400")).value_or(-1.0)), Bits(0.0));
    EXPECT_EQ(NearestDouble(D("1"), D("10")).value_or(0.0), 0.1);
}

} // namespace
} // namespace kestrin
