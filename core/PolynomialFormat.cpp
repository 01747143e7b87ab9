/*
 * Turns the text of a numerator and a denominator into second-order stages. ParsePolynomial reads
 * the arrays, divides them by a[0], splits leading zeros of b off as a delay and the first
 * remaining coefficient as the gain, and passes the roots of both polynomials to PairSections.
 * That groups poles with zeros into rows of b0 b1 b2 a0 a1 a2, into which the delay is then worked
 * before the rows are converted to stages. Each step relies on the checks before it, and a failure
 * at any of them returns through Refused with a reason.
 */
#include "PolynomialFormat.h"

#include "ArrayLiteral.h"
#include "Cascade.h"
#include "DecimalNumber.h"
#include "PolynomialRoots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Complex = std::complex<double>;
using Row = std::array<double, 6>; // b0 b1 b2 a0 a1 a2

// About 2.2e-14, always scaled by the size of the root it is compared with.
constexpr double kPairTolerance = 100.0 * std::numeric_limits<double>::epsilon();

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

bool IsNumeratorName(std::string_view name) {
    const std::string n = LowerCopy(name);
    return name == "b" || name == "B" || n == "num" || n == "numerator";
}

bool IsDenominatorName(std::string_view name) {
    const std::string n = LowerCopy(name);
    return name == "a" || name == "A" || n == "den" || n == "denominator";
}

// Leaves the status at its default; ParsePolynomial sets Ok only after the last stage has passed.
CoeffTextResult Refused(std::string reason) {
    CoeffTextResult r;
    r.format = CoeffFormat::Polynomial;
    r.reason = std::move(reason);
    return r;
}

// The exact test is enough because ComplexThenReal has already set the imaginary part of nearly
// real roots to 0; on unsorted roots it would miss them.
bool IsReal(const Complex& z) {
    return z.imag() == 0.0;
}

// scipy's _cplxreal: the upper halves of the conjugate pairs (sorted by real part, runs of
// nearly equal real parts by the size of the imaginary part), then the real roots, sorted.
std::vector<Complex> ComplexThenReal(std::vector<Complex> z) {
    std::stable_sort(z.begin(), z.end(), [](const Complex& x, const Complex& y) {
        if (x.real() != y.real()) {
            return x.real() < y.real();
        }
        return std::fabs(x.imag()) < std::fabs(y.imag());
    });
    std::vector<Complex> upper;
    std::vector<Complex> lower;
    std::vector<Complex> reals;
    for (const Complex& v : z) {
        // For a root near 0.5 the limit is about 1.1e-14: an imaginary part of 1e-15 makes it
        // real, one of 1e-12 leaves it complex. A root at 0 passes as 0 <= 0.
        if (std::fabs(v.imag()) <= kPairTolerance * std::abs(v)) {
            reals.emplace_back(v.real(), 0.0);
        } else if (v.imag() > 0.0) {
            upper.push_back(v);
        } else {
            lower.push_back(v);
        }
    }
    const auto byImag = [](const Complex& x, const Complex& y) {
        return std::fabs(x.imag()) < std::fabs(y.imag());
    };
    // Upper and lower halves are matched by index below. Rounding in nearly equal real parts could
    // order the two lists differently, so each such run is sorted again by imaginary part in both.
    std::size_t start = 0;
    while (start < upper.size()) {
        std::size_t stop = start;
        while (stop + 1 < upper.size() && upper[stop + 1].real() - upper[stop].real() <=
                                              kPairTolerance * std::abs(upper[stop])) {
            ++stop;
        }
        const auto from = static_cast<std::ptrdiff_t>(start);
        const auto to = static_cast<std::ptrdiff_t>(stop + 1);
        std::stable_sort(upper.begin() + from, upper.begin() + to, byImag);
        // The lower list may be shorter than the upper one; a run that reaches past its end is not
        // sorted there.
        if (to <= static_cast<std::ptrdiff_t>(lower.size())) {
            std::stable_sort(lower.begin() + from, lower.begin() + to, byImag);
        }
        start = stop + 1;
    }
    // A conjugate pair becomes one entry, its upper half, so the size of the result counts entries
    // and not roots.
    std::vector<Complex> out;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        // The average of the two halves, as scipy takes it (the same value for exact pairs).
        out.push_back(i < lower.size() ? (upper[i] + std::conj(lower[i])) / 2.0 : upper[i]);
    }
    out.insert(out.end(), reals.begin(), reals.end());
    return out;
}

// The pole closest to the unit circle; the first of equals.
std::size_t Worst(const std::vector<Complex>& p) {
    // Distances are taken on both sides of the circle: among magnitudes 0.9, 0.99 and 1.02 the
    // second wins with 0.01.
    std::size_t best = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (std::fabs(1.0 - std::abs(p[i])) < std::fabs(1.0 - std::abs(p[best]))) {
            best = i;
        }
    }
    return best;
}

enum class Kind { Any, Real, NotReal };

// The entry of from nearest to `to` among those of the kind; from.size() when none.
std::size_t Nearest(const std::vector<Complex>& from, const Complex& to, Kind kind) {
    // Indices are sorted instead of roots, so the result can go straight to Take. The sort is
    // stable, so of equally near roots the earlier one wins, which after ComplexThenReal means a
    // complex one before a real one.
    std::vector<std::size_t> order(from.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::abs(from[x] - to) < std::abs(from[y] - to);
    });
    for (const std::size_t i : order) {
        if (kind == Kind::Any || (kind == Kind::Real) == IsReal(from[i])) {
            return i;
        }
    }
    return from.size();
}

// Erasing keeps the order of the rest, on which ties in Worst and Nearest depend.
Complex Take(std::vector<Complex>& v, std::size_t i) {
    const Complex x = v[i];
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    return x;
}

// numpy's poly of one or two roots: the monic polynomial's coefficients, highest first.
std::vector<double> Poly(const std::vector<Complex>& r) {
    // Each root x multiplies the polynomial so far by (z - x). Roots 0.5 and 0.25 give [1], then
    // [1, -0.5], then [1, -0.75, 0.125]; no roots leave [1].
    std::vector<Complex> c{Complex(1.0, 0.0)};
    for (const Complex& x : r) {
        std::vector<Complex> next(c.size() + 1, Complex(0.0, 0.0));
        for (std::size_t i = 0; i < c.size(); ++i) {
            next[i] += c[i];
            next[i + 1] += c[i] * -x;
        }
        c = next;
    }
    std::vector<double> out;
    out.reserve(c.size());
    for (const Complex& x : c) {
        // Callers pass real roots or a conjugate pair, whose imaginary parts cancel: 0.6 + 0.3i
        // and 0.6 - 0.3i give [1, -1.2, 0.45].
        out.push_back(x.real());
    }
    return out;
}

Row Section(const std::vector<Complex>& z, const std::vector<Complex>& p) {
    Row row{};
    const std::vector<double> b = Poly(z);
    const std::vector<double> a = Poly(p);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Aligned to the right, as the last coefficient belongs to the power 0 of z: a single zero
        // z1 over two poles gives [0, 1, -z1].
        row[3 - b.size() + i] = b[i];
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        row[6 - a.size() + i] = a[i];
    }
    return row;
}

// scipy's zpk2sos with pairing "nearest", for a digital filter.
std::vector<Row> PairSections(std::vector<Complex> z, std::vector<Complex> p, double k) {
    // Without roots on either side the filter is the gain alone.
    if (z.empty() && p.empty()) {
        return {Row{k, 0.0, 0.0, 1.0, 0.0, 0.0}};
    }
    // Roots at the origin only shift powers of z. A constant numerator over two poles gets two
    // zeros there, and its section starts with [1, 0, 0], so the gain stays undelayed.
    while (p.size() < z.size()) {
        p.emplace_back(0.0, 0.0);
    }
    while (z.size() < p.size()) {
        z.emplace_back(0.0, 0.0);
    }
    // Five poles need three sections; the sixth place is filled below by a pole and a zero at the
    // origin, which cancel.
    const std::size_t sections = (p.size() + 1) / 2;
    if (p.size() % 2 == 1) {
        p.emplace_back(0.0, 0.0);
        z.emplace_back(0.0, 0.0);
    }
    // From here on a complex entry stands for two roots, so the size tests in the loop compare
    // entries.
    z = ComplexThenReal(z);
    p = ComplexThenReal(p);
    std::vector<Row> sos(sections);
    // The test comes before the decrement, so si ends at 0 without wrapping below it.
    for (std::size_t si = sections; si-- > 0;) {
        const Complex p1 = Take(p, Worst(p));
        // Counted after p1 has left the list: 0 means that a real p1 was the last one.
        const auto realLeft = std::count_if(p.begin(), p.end(), IsReal);
        if (IsReal(p1) && realLeft == 0) {
            // The last real pole: with the nearest real zero, and a pole and zero at 0.
            std::size_t i = Nearest(z, p1, Kind::Real);
            // Nearest returns the size of the list when no zero is of the kind asked for.
            i = i < z.size() ? i : Nearest(z, p1, Kind::Any);
            const Complex z1 = Take(z, i);
            sos[si] = Section({z1, Complex(0.0, 0.0)}, {p1, Complex(0.0, 0.0)});
        } else if (p.size() + 1 == z.size() && !IsReal(p1) && realLeft == 1 &&
                   std::count_if(z.begin(), z.end(), IsReal) == 1) {
            // One real pole and one real zero left beside this pair: it takes a complex zero.
            const Complex z1 = Take(z, Nearest(z, p1, Kind::NotReal));
            sos[si] = Section({z1, std::conj(z1)}, {p1, std::conj(p1)});
        } else {
            // The conjugate of a complex pole is not in the list, so nothing more is taken from p.
            // A real pole needs a second real one, which is taken below.
            Complex p2 = std::conj(p1);
            if (IsReal(p1)) {
                std::vector<std::size_t> reals;
                for (std::size_t i = 0; i < p.size(); ++i) {
                    if (IsReal(p[i])) {
                        reals.push_back(i);
                    }
                }
                std::vector<Complex> realPoles;
                realPoles.reserve(reals.size());
                for (const std::size_t i : reals) {
                    realPoles.push_back(p[i]);
                }
                // Worst answers with an index into realPoles, and reals maps it back: if the real
                // poles stand at 2 and 3 of p, an answer of 1 takes p[3].
                p2 = Take(p, reals[Worst(realPoles)]);
            }
            if (z.empty()) {
                sos[si] = Section({}, {p1, p2});
                continue;
            }
            // A complex zero brings its conjugate and fills the numerator; a real one leaves room
            // for a second, looked for near p1 again and not near z1.
            const Complex z1 = Take(z, Nearest(z, p1, Kind::Any));
            if (!IsReal(z1)) {
                sos[si] = Section({z1, std::conj(z1)}, {p1, p2});
            } else if (!z.empty()) {
                std::size_t i = Nearest(z, p1, Kind::Real);
                i = i < z.size() ? i : Nearest(z, p1, Kind::Any);
                const Complex z2 = Take(z, i);
                sos[si] = Section({z1, z2}, {p1, p2});
            } else {
                sos[si] = Section({z1}, {p1, p2});
            }
        }
    }
    // Poly gives monic numerators, so the overall gain has to be put back once. Scaling b0, b1 and
    // b2 of one section is enough.
    for (int i = 0; i < 3; ++i) {
        sos[0][static_cast<std::size_t>(i)] *= k;
    }
    return sos;
}

// Points into the statements of the parsed text, which must outlive it.
struct Named {
    const ArrayStatement* numerator = nullptr;
    const ArrayStatement* denominator = nullptr;
};

// The values of one polynomial: a row, or a column.
std::optional<std::vector<CDecimalNumber>> Values(const ArrayStatement& st, std::string& why) {
    if (st.rows.size() == 1) {
        return st.rows.front();
    }
    std::vector<CDecimalNumber> out;
    // A column such as [1; 2; 3] arrives as rows of one value each; the first row of another
    // length makes it a matrix.
    for (const std::vector<CDecimalNumber>& row : st.rows) {
        if (row.size() != 1) {
            why = "line " + std::to_string(st.line) + ": " + st.name +
                  " is a matrix; a polynomial is one row of numbers";
            return std::nullopt;
        }
        out.push_back(row.front());
    }
    if (out.empty()) {
        why = "line " + std::to_string(st.line) + ": " + st.name + " is empty";
        return std::nullopt;
    }
    return out;
}

} // namespace

bool IsPolynomialName(std::string_view name) {
    return IsNumeratorName(name) || IsDenominatorName(name);
}

CoeffTextResult ParsePolynomial(std::string_view text, bool* recognised) {
    const ArrayLiteralText parsed = ParseArrayLiterals(text);
    // Set before the first return, so it is valid with every refusal. Text that does not parse
    // gives false, even if it names b or a.
    if (recognised != nullptr) {
        *recognised = parsed.ok &&
                      std::any_of(parsed.statements.begin(), parsed.statements.end(),
                                  [](const ArrayStatement& s) { return IsPolynomialName(s.name); });
    }
    if (!parsed.ok) {
        return Refused(parsed.reason);
    }
    Named n;
    for (const ArrayStatement& st : parsed.statements) {
        const std::string at = "line " + std::to_string(st.line) + ": ";
        // A pointer to the field lets one repeat check and one assignment serve both arrays.
        const ArrayStatement** slot = IsNumeratorName(st.name)     ? &n.numerator
                                      : IsDenominatorName(st.name) ? &n.denominator
                                                                   : nullptr;
        if (slot == nullptr) {
            return Refused(
                at +
                (st.name.empty() ? std::string("an array without a name") : "'" + st.name + "'") +
                ": the arrays are b (numerator) and a (denominator)");
        }
        // Aliases share a slot, so b followed by num is a repeat too.
        if (*slot != nullptr) {
            return Refused(at + st.name + " given a second time");
        }
        *slot = &st;
    }
    if (n.numerator == nullptr || n.denominator == nullptr) {
        return Refused(n.numerator == nullptr ? "no numerator (b = [...])"
                                              : "no denominator (a = [...])");
    }
    std::string why;
    const std::optional<std::vector<CDecimalNumber>> b = Values(*n.numerator, why);
    // The denominator is read only when the numerator was good, so the one test of a covers both
    // and why holds the first failure.
    const std::optional<std::vector<CDecimalNumber>> a =
        b ? Values(*n.denominator, why) : std::nullopt;
    if (!a) {
        return Refused(why);
    }
    // The order is the number of values less one, with zeros at either end included.
    const std::size_t maxOrder = 2 * Cascade::kMaxSections;
    for (const auto* poly : {&*b, &*a}) {
        if (poly->size() - 1 > maxOrder) {
            return Refused(std::string(poly == &*b ? "the numerator" : "the denominator") +
                           " has order " + std::to_string(poly->size() - 1) + "; at most " +
                           std::to_string(maxOrder) + " (" + std::to_string(Cascade::kMaxSections) +
                           " sections)");
        }
    }
    const CDecimalNumber& lead = a->front();
    // Tested on the decimal as written, before anything is divided by it.
    if (lead.IsZero()) {
        return Refused("line " + std::to_string(n.denominator->line) +
                       ": a[0] = 0: the leading denominator coefficient must not be 0");
    }
    // Divided through by a[0], each quotient rounded once.
    std::vector<double> bn;
    std::vector<double> an;
    for (const auto* poly : {&*b, &*a}) {
        std::vector<double>& out = poly == &*b ? bn : an;
        for (const CDecimalNumber& v : *poly) {
            // Dividing two doubles would round three times: 0.3 / 0.1 gives 2.9999999999999996
            // that way, and 3 with a single rounding.
            const std::optional<double> d = NearestDouble(v, lead);
            if (!d) {
                return Refused(std::string(poly == &*b ? "b" : "a") +
                               ": a coefficient divided by a[0] lies beyond double range");
            }
            out.push_back(*d);
        }
    }
    // For b = [0, 0, 0.5, 0.25] and a[0] = 1, the delay is 2, k is 0.5 and the roots are taken
    // from [1, 0.5].
    std::size_t delay = 0;
    while (delay < bn.size() && bn[delay] == 0.0) {
        ++delay;
    }
    if (delay == bn.size()) {
        return Refused("the numerator holds only zeros: the filter passes nothing");
    }
    bn.erase(bn.begin(), bn.begin() + static_cast<std::ptrdiff_t>(delay));
    // A copy, because the loop below changes bn[0] first.
    const double k = bn.front();
    for (double& v : bn) {
        v /= k;
    }
    std::vector<Row> sos = PairSections(PolynomialRoots(bn), PolynomialRoots(an), k);
    for (std::size_t d = 0; d < delay; ++d) {
        // Continuing that example with a = [1, -0.25], the one section has the numerator [0.5,
        // 0.25, 0]. The first delay makes it [0, 0.5, 0.25]; its last place is now taken, so the
        // second delay adds a section.
        auto it = std::find_if(sos.rbegin(), sos.rend(), [](const Row& r) { return r[2] == 0.0; });
        if (it != sos.rend()) {
            (*it)[2] = (*it)[1];
            (*it)[1] = (*it)[0];
            (*it)[0] = 0.0;
        } else {
            // A delay of one sample on its own. Its b2 is still 0, so the next delay moves into it
            // before another section is added.
            sos.push_back(Row{0.0, 1.0, 0.0, 1.0, 0.0, 0.0});
        }
    }
    // The order check above bounds only the factored sections; the delay loop may have gone past
    // the limit since.
    if (sos.size() > Cascade::kMaxSections) {
        return Refused(std::to_string(sos.size()) +
                       " sections with the delay: Kestrin holds at most " +
                       std::to_string(Cascade::kMaxSections));
    }
    CoeffTextResult r;
    r.format = CoeffFormat::Polynomial;
    // The largest float is 2^128 - 2^104, so top is 2^128 - 2^103. Values below it round to a
    // finite float, while top itself would round to infinity and is refused by the strict
    // comparison.
    const double top = static_cast<double>(std::numeric_limits<float>::max()) +
                       std::ldexp(1.0, 103); // half a float's spacing above its largest
    for (std::size_t i = 0; i < sos.size(); ++i) {
        const Row& row = sos[i];
        // a0 is left out because it is 1 in every row: each section is built from two poles, and
        // the gain and delay rows set it directly.
        const double v[5] = {row[0], row[1], row[2], row[4], row[5]};
        ConvertedStage out;
        // A section mixes all the coefficients and has no line of its own, so each stage carries
        // the numerator's.
        out.line = n.numerator->line;
        double exact[5];
        for (int j = 0; j < 5; ++j) {
            // Negated so that a NaN, for which every comparison is false, is refused as well.
            if (!(std::fabs(v[j]) < top)) {
                return Refused("section " + std::to_string(i + 1) +
                               ": the factored coefficients are not finite or lie beyond the "
                               "range of 32-bit floats");
            }
            exact[j] = v[j] == 0.0 ? 0.0 : v[j]; // +0 for either zero
            out.single[j] = static_cast<float>(exact[j]);
        }
        out.exact = {exact[0], exact[1], exact[2], exact[3], exact[4]};
        r.stages.push_back(out);
    }
    r.status = CoeffTextStatus::Ok;
    return r;
}

} // namespace kestrin
