#pragma once
// A decimal number held exactly as written: sign, significant digits and a power of ten.
// Coefficient files from other tools give each value in decimal, and a section whose leading
// denominator coefficient is not 1 has to be divided through; rounding the text to a double
// first and dividing in double would round twice (three times on the way to a float), so
// the quotient is formed from the exact decimals and rounded once, to nearest with ties to
// even, by NearestFloat and NearestDouble.
//
// Syntax accepted by Parse: an optional sign, then digits with an optional decimal point
// (at least one digit on either side of it), then an optional exponent: e or E, an optional
// sign, digits. No blanks, no hexadecimal, no "inf" or "nan", no suffix; the caller cuts a
// token out of its text first. Independent of the process locale.
//
// Range: numbers whose leading digit lies above 10^400 are refused by Parse (far outside
// double range; a quotient of two such numbers could otherwise need arbitrarily large
// integers). Numbers whose leading digit lies below 10^-400 are zero, as an underflow is in
// strtod: far below the smallest double, they round to 0 in any quotient by a number in
// double range. Zero in any spelling is accepted. At most kMaxDigits significant digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class CDecimalNumber {
public:
    static constexpr int kMaxDigits = 1000;
    static constexpr int kMaxMagnitude = 400; // |decimal exponent of the leading digit|

    enum class ParseStatus { Ok, NotANumber, OutOfRange, TooManyDigits };

    CDecimalNumber() = default; // zero

    // The number the whole text spells, or nothing (with the reason in *status when given).
    static std::optional<CDecimalNumber> Parse(std::string_view text,
                                               ParseStatus* status = nullptr);
    static CDecimalNumber One();

    bool IsZero() const { return m_digits.empty(); }
    bool IsNegative() const { return m_negative; }
    CDecimalNumber Negated() const;

    // Significant digits without leading or trailing zeros ("" for zero), and the power of
    // ten of the last one: the value is (-1)^negative * digits * 10^exponent.
    const std::string& Digits() const { return m_digits; }
    int Exponent() const { return m_exponent; }

    bool operator==(const CDecimalNumber&) const = default;

private:
    bool m_negative = false;
    std::string m_digits;
    int m_exponent = 0;
};

// The float nearest to the exact quotient num / den (ties to even), or nothing when its
// magnitude rounds beyond the largest finite float. A zero quotient is +0. Requires a
// non-zero den.
std::optional<float> NearestFloat(const CDecimalNumber& num, const CDecimalNumber& den);

// The same for double.
std::optional<double> NearestDouble(const CDecimalNumber& num, const CDecimalNumber& den);

} // namespace kestrin
