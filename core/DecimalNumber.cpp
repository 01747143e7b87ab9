/*
 * Reads decimal text into an exact sign, digit string and power of ten, and rounds the quotient of
 * two such numbers once to a float or a double. Parse brings every accepted number to one
 * canonical form and limits its size, which in turn bounds the integers used in the division.
 * NearestFloat and NearestDouble hand two numbers to RoundQuotient, which turns the digits into
 * big integers, finds the binary exponent, divides bit by bit and rounds on the remainder. The
 * sign is left out of all this and put back last.
 */
#include "DecimalNumber.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrin {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Just enough of an unsigned big integer for one exact division: 32-bit limbs, least
// significant first, never a leading zero limb.
class CBigUint {
public:
    // Requires characters 0 to 9 only; an empty string gives zero, which is an empty limb list.
    static CBigUint FromDigits(const std::string& digits) {
        CBigUint n;
        // Nine digits at a time: 10^9 fits a limb.
        std::size_t i = 0;
        while (i < digits.size()) {
            // The last group may be shorter, so scale follows the digits taken: 1234567890 is read
            // as 123456789, then times 10 plus 0.
            const std::size_t take = std::min<std::size_t>(9, digits.size() - i);
            std::uint32_t chunk = 0;
            std::uint32_t scale = 1;
            for (std::size_t k = 0; k < take; ++k) {
                chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i + k] - '0');
                scale *= 10;
            }
            n.MulAdd(scale, chunk);
            i += take;
        }
        return n;
    }

    // Requires k >= 0. For k = 20 it multiplies by 10^9 twice and then by 100; 10^9 is the largest
    // power of ten that fits a limb.
    void MulPow10(int k) {
        for (; k >= 9; k -= 9) {
            MulAdd(1000000000u, 0);
        }
        std::uint32_t scale = 1;
        for (; k > 0; --k) {
            scale *= 10;
        }
        MulAdd(scale, 0);
    }

    CBigUint Shifted(int bits) const {
        assert(bits >= 0);
        // Without this return, zero would come back as a row of zero limbs, and IsZero and Compare
        // would misjudge it.
        if (IsZero()) {
            return {};
        }
        CBigUint r;
        const std::size_t limbs = static_cast<std::size_t>(bits) / 32;
        const int rest = bits % 32;
        r.m_limbs.assign(limbs, 0);
        std::uint32_t carry = 0;
        for (const std::uint32_t l : m_limbs) {
            // A multiple of 32 needs its own branch, since l >> 32 is undefined for a 32-bit
            // value.
            if (rest == 0) {
                r.m_limbs.push_back(l);
            } else {
                r.m_limbs.push_back((l << rest) | carry);
                carry = l >> (32 - rest);
            }
        }
        if (carry != 0) {
            r.m_limbs.push_back(carry);
        }
        return r;
    }

    // One more than the position of the highest set bit: 1 for 1, 4 for 8. Relies on the top limb
    // not being zero.
    int BitLength() const {
        if (IsZero()) {
            return 0;
        }
        int top = 32;
        const std::uint32_t high = m_limbs.back();
        while (top > 0 && (high >> (top - 1)) == 0) {
            --top;
        }
        return static_cast<int>(m_limbs.size() - 1) * 32 + top;
    }

    bool IsZero() const { return m_limbs.empty(); }

    // As there are no leading zero limbs, the longer number is the larger; limbs are compared only
    // at equal length, from the top down.
    friend int Compare(const CBigUint& a, const CBigUint& b) {
        if (a.m_limbs.size() != b.m_limbs.size()) {
            return a.m_limbs.size() < b.m_limbs.size() ? -1 : 1;
        }
        for (std::size_t i = a.m_limbs.size(); i-- > 0;) {
            if (a.m_limbs[i] != b.m_limbs[i]) {
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
            }
        }
        return 0;
    }

    // this -= b; requires this >= b.
    void Subtract(const CBigUint& b) {
        assert(Compare(*this, b) >= 0);
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < m_limbs.size(); ++i) {
            // A full limb plus the borrow reaches 2^32, so sub needs 64 bits. Adding 2^32 to cur
            // still covers it, and the next limb pays.
            const std::uint64_t sub = (i < b.m_limbs.size() ? b.m_limbs[i] : 0) + borrow;
            const std::uint64_t cur = m_limbs[i];
            if (cur >= sub) {
                m_limbs[i] = static_cast<std::uint32_t>(cur - sub);
                borrow = 0;
            } else {
                m_limbs[i] = static_cast<std::uint32_t>((cur + (std::uint64_t{1} << 32)) - sub);
                borrow = 1;
            }
        }
        assert(borrow == 0);
        Trim();
    }

private:
    // Computes this * mul + add in one pass. The largest product plus carry fits 64 bits. On zero
    // the loop does nothing and a non-zero add becomes the first limb.
    void MulAdd(std::uint32_t mul, std::uint32_t add) {
        std::uint64_t carry = add;
        for (std::uint32_t& l : m_limbs) {
            const std::uint64_t v = static_cast<std::uint64_t>(l) * mul + carry;
            l = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) {
            m_limbs.push_back(static_cast<std::uint32_t>(carry));
        }
        Trim();
    }

    void Trim() {
        while (!m_limbs.empty() && m_limbs.back() == 0) {
            m_limbs.pop_back();
        }
    }

    std::vector<std::uint32_t> m_limbs;
};

// A finite value of the format is an integer below 2^precision times a power of two whose exponent
// is at least minQuantum.
struct BinaryFormat {
    int precision;   // bits of the significand, the leading one included
    int minQuantum;  // exponent of the least subnormal
    int maxExponent; // exponent of the largest finite power of two
};

constexpr BinaryFormat kFloat{24, -149, 127};
constexpr BinaryFormat kDouble{53, -1074, 1023};

// |num / den| rounded once to the format, as a double (exact for both formats), or nothing
// when it rounds beyond the largest finite value.
std::optional<double> RoundQuotient(const CDecimalNumber& num, const CDecimalNumber& den,
                                    const BinaryFormat& f) {
    assert(!den.IsZero());
    // Zero has no highest bit, so the exponent estimate below would mean nothing for it.
    if (num.IsZero()) {
        return 0.0;
    }
    CBigUint n = CBigUint::FromDigits(num.Digits());
    CBigUint d = CBigUint::FromDigits(den.Digits());
    // Both exponents are bounded by Parse, so this difference and the powers stay small.
    const int e10 = num.Exponent() - den.Exponent();
    // Keeps both sides whole by scaling the divisor when the power is negative. 1 / 0.1 has e10 =
    // 0 - (-1) = 1 and becomes 10 / 1.
    if (e10 >= 0) {
        n.MulPow10(e10);
    } else {
        d.MulPow10(-e10);
    }

    // e = floor(log2(n / d)), from the bit lengths and one comparison.
    int e = n.BitLength() - d.BitLength();
    // The bit lengths leave e either right or one too high. 10 / 3 has lengths 4 and 2, so e
    // starts at 2; 10 is less than 3 * 4, so e becomes 1. A negative e shifts n instead, to stay
    // in integers.
    const int cmp = e >= 0 ? Compare(n, d.Shifted(e)) : Compare(n.Shifted(-e), d);
    if (cmp < 0) {
        --e;
    }

    // The quantum: the weight of the last significand bit, never below the least subnormal.
    int quantum = std::max(e - (f.precision - 1), f.minQuantum);
    // Scales so that rem / div counts quanta. For 10 / 3 as a float, quantum is 1 - 23 = -22 and
    // rem becomes 10 * 2^22.
    CBigUint rem = quantum < 0 ? n.Shifted(-quantum) : n;
    const CBigUint div = quantum > 0 ? d.Shifted(quantum) : d;

    // rem / div < 2^precision: long division, one quotient bit at a time.
    std::uint64_t q = 0;
    // After the step for a bit, rem is below div shifted by that bit, so it ends below div, as the
    // rounding needs.
    for (int bit = f.precision; bit >= 0; --bit) {
        const CBigUint step = div.Shifted(bit);
        if (Compare(rem, step) >= 0) {
            rem.Subtract(step);
            q |= std::uint64_t{1} << bit;
        }
    }
    assert(q < (std::uint64_t{1} << f.precision));

    // Compares the part cut off with half a quantum. At exactly half, an odd q goes up and an even
    // one stays.
    const int half = Compare(rem.Shifted(1), div);
    if (half > 0 || (half == 0 && (q & 1) != 0)) {
        ++q;
    }
    // Rounding up from all ones carries into a new bit. q is then a power of two, so halving it
    // loses nothing and the larger quantum keeps the value.
    if (q == (std::uint64_t{1} << f.precision)) {
        q >>= 1;
        ++quantum;
    }
    if (q == 0) {
        return 0.0;
    }
    int qBits = 0;
    while ((q >> qBits) > 1) {
        ++qBits;
    }
    // Tested after rounding, because a quotient just under 2^128 can round up to it and so leave
    // the float range.
    if (qBits + quantum > f.maxExponent) {
        return std::nullopt;
    }
    return std::ldexp(static_cast<double>(q), quantum);
}

} // namespace

// Collects the digits with the point left out and only counted, then trims and checks the range.
// When status is given, it is set on every return, success included.
std::optional<CDecimalNumber> CDecimalNumber::Parse(std::string_view text, ParseStatus* status) {
    const auto fail = [&](ParseStatus s) -> std::optional<CDecimalNumber> {
        if (status != nullptr) {
            *status = s;
        }
        return std::nullopt;
    };
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::int64_t fractionDigits = 0;
    bool anyDigit = false;
    while (i < text.size() && IsDigit(text[i])) {
        digits.push_back(text[i++]);
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            digits.push_back(text[i++]);
            ++fractionDigits;
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return fail(ParseStatus::NotANumber);
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        if (i == text.size() || !IsDigit(text[i])) {
            return fail(ParseStatus::NotANumber);
        }
        while (i < text.size() && IsDigit(text[i])) {
            // Saturate: anything this large is out of range whatever the digits say.
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i++] - '0'), 1'000'000'000);
        }
        if (expNegative) {
            exponent = -exponent;
        }
    }
    if (i != text.size()) {
        return fail(ParseStatus::NotANumber);
    }

    CDecimalNumber d;
    const std::size_t first = digits.find_first_not_of('0');
    // The default d is returned, so "-0" and "0e5" compare equal to "0".
    if (first == std::string::npos) {
        if (status != nullptr) {
            *status = ParseStatus::Ok;
        }
        return d; // zero, whatever its sign and exponent
    }
    std::size_t last = digits.find_last_not_of('0');
    // "0.0120e3" collects 00120 with four fraction digits and one trailing zero: exp10 = 3 - 4 + 1
    // = 0, and the trimmed digits 12 stand for 12.
    std::int64_t exp10 =
        exponent - fractionDigits + static_cast<std::int64_t>(digits.size() - 1 - last);
    digits = digits.substr(first, last - first + 1);
    // The range is judged by the leading digit, not by the written exponent: "0.001e402" has lead
    // 399 and passes.
    const std::int64_t lead = exp10 + static_cast<std::int64_t>(digits.size()) - 1;
    if (lead > kMaxMagnitude) {
        return fail(ParseStatus::OutOfRange);
    }
    if (lead < -kMaxMagnitude) {
        // Far below the smallest double, as strtod and strtof take it: zero, like 1e-400
        // whose quotient by a leading 1 rounds to zero too.
        if (status != nullptr) {
            *status = ParseStatus::Ok;
        }
        return d;
    }
    // Counted after trimming, so padding zeros do not use up the limit.
    if (digits.size() > static_cast<std::size_t>(kMaxDigits)) {
        return fail(ParseStatus::TooManyDigits);
    }
    d.m_negative = negative;
    d.m_digits = std::move(digits);
    // Fits an int: with lead within 400 of zero and at most 1000 digits, exp10 lies between -1399
    // and 400.
    d.m_exponent = static_cast<int>(exp10);
    if (status != nullptr) {
        *status = ParseStatus::Ok;
    }
    return d;
}

CDecimalNumber CDecimalNumber::One() {
    CDecimalNumber d;
    d.m_digits.push_back('1');
    return d;
}

CDecimalNumber CDecimalNumber::Negated() const {
    CDecimalNumber d = *this;
    // Zero keeps its plus sign, since the defaulted operator== would otherwise tell two zeros
    // apart.
    if (!d.IsZero()) {
        d.m_negative = !d.m_negative;
    }
    return d;
}

// Rounds the magnitude and applies the sign afterwards, which works because ties to even treats
// both signs alike.
std::optional<float> NearestFloat(const CDecimalNumber& num, const CDecimalNumber& den) {
    const std::optional<double> m = RoundQuotient(num, den, kFloat);
    if (!m) {
        return std::nullopt;
    }
    const float v = static_cast<float>(*m); // exact: m is a float value
    // A negative quotient too small for a float gives +0, not -0: -1e-60 over 1 is such a case.
    return (num.IsNegative() != den.IsNegative() && v != 0.0f) ? -v : v;
}

// Works like NearestFloat with a 53-bit significand, and needs no narrowing at the end: -1 over 4
// gives -0.25.
std::optional<double> NearestDouble(const CDecimalNumber& num, const CDecimalNumber& den) {
    const std::optional<double> m = RoundQuotient(num, den, kDouble);
    if (!m) {
        return std::nullopt;
    }
    return (num.IsNegative() != den.IsNegative() && *m != 0.0) ? -*m : *m;
}

} // namespace kestrin
