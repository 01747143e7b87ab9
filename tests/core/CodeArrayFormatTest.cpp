/*
 * Checks how text holding coefficient arrays becomes rows of numbers and then filter stages, and
 * that unusable text is refused with a reason naming the trouble. A table drives the array syntax;
 * later tests feed bracketed rows, numerator and denominator polynomials and mixed text to the
 * parsers above it. Refusals are matched by fragments of the reason, so wording around them may
 * change. Where factoring may order or pair sections freely, the helpers rebuild the frequency
 * response from the stages and compare that instead of coefficients.
 */
#include "ArrayLiteral.h"
#include "BracketSosFormat.h"
#include "CoefficientFormat.h"
#include "PolynomialFormat.h"
#include "PolynomialRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Complex = std::complex<double>;

// The syntax of code arrays: each text must give the rows, or be refused with the parts.
struct LiteralCase {
    // Becomes the test's name once other characters are replaced, so names must still differ after
    // that: "two commas" and "two-commas" would collide.
    const char* name;
    std::string text;
    std::vector<std::vector<double>> rows; // empty: refused
    std::vector<std::string> reason;
};

// Line breaks are the delicate part. Inside nested brackets a break does not end a row, so "[[1.
// 2.\n  3.]" gives one row of three; in a single bracket without commas it does, so "[\n 1 2\n 3
// 4\n]" gives two rows; after a comma the row goes on, so "[1,\n 2,\n 3]" gives one. The docstring
// case holds both % and # inside quotes, where they must not start a comment.
const LiteralCase kLiteralCases[] = {
    {"python nested, trailing commas",
     "sos = [[1, 2.5,], [3, -4e-1],]\n",
     {{1, 2.5}, {3, -0.4}},
     {}},
    {"numpy call with dtype",
     "x = np.array([[1, 2], [3, 4]], dtype='float64')",
     {{1, 2}, {3, 4}},
     {}},
    {"numpy repr", "array([[ 1.,  2.],\n       [ 3.,  4.]])", {{1, 2}, {3, 4}}, {}},
    {"numpy print wraps a row", "[[1. 2.\n  3.]\n [4. 5. 6.]]", {{1, 2, 3}, {4, 5, 6}}, {}},
    {"matlab rows and continuation",
     "s = [1 2 3; ... first row\n     4, 5 6];  % second\n",
     {{1, 2, 3}, {4, 5, 6}},
     {}},
    {"matlab rows on lines", "s = [\n 1 2\n 3 4\n];", {{1, 2}, {3, 4}}, {}},
    {"python list over lines", "b = [1,\n     2,\n     3]", {{1, 2, 3}}, {}},
    {"annotation, import, docstring",
     "\"\"\"Filter; 50% # kept.\"\"\"\nimport numpy as np\nsos: list = [[1, 2]]\n",
     {{1, 2}},
     {}},
    {"bare row after a colon", "b: 1, 2 3", {{1, 2, 3}}, {}},
    {"expression", "[1 - 0.5]", {}, {"line 1", "sign standing alone"}},
    {"not finite", "[1, np.inf]", {}, {"'np.inf' is not finite"}},
    {"nan", "[[1, nan]]", {}, {"'nan' is not finite"}},
    {"unclosed", "x = [[1, 2],\n [3, 4]\n", {}, {"line 1", "never closed"}},
    {"three deep", "[[[1]]]", {}, {"a list inside a row"}},
    {"two commas", "[1,, 2]", {}, {"a comma without a number"}},
    {"text after", "[1, 2] + 3", {}, {"text after the array", "'+'"}},
    {"a word", "y = foo([1])", {}, {"'foo' is not an array"}},
    {"positional argument", "np.array([1], float)", {}, {"only keyword arguments"}},
    {"invisible character shown", "[1, 2\xC2\xAD]", {}, {"\\u{00AD}"}},
};

class ArrayLiteralSyntax : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(ArrayLiteralSyntax, RowsOrAReason) {
    const LiteralCase& c = GetParam();
    const ArrayLiteralText r = ParseArrayLiterals(c.text);
    if (c.rows.empty()) {
        EXPECT_FALSE(r.ok);
        for (const std::string& part : c.reason) {
            EXPECT_NE(r.reason.find(part), std::string::npos) << r.reason;
        }
        // A reason stays on one line even when the refused text spans several.
        EXPECT_EQ(r.reason.find('\n'), std::string::npos);
        return;
    }
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.statements.size(), 1u);
    const ArrayStatement& st = r.statements[0];
    // Sizes are asserted, not just expected, because the indexing below would run past the end on
    // a mismatch.
    ASSERT_EQ(st.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        ASSERT_EQ(st.rows[i].size(), c.rows[i].size()) << "row " << i;
        for (std::size_t k = 0; k < c.rows[i].size(); ++k) {
            // Compared without tolerance: the parsed decimal must round to the same double as the
            // literal in the table, so -4e-1 has to equal -0.4 exactly.
            EXPECT_EQ(NearestDouble(st.rows[i][k], CDecimalNumber::One()), c.rows[i][k]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrayLiteralSyntax, ::testing::ValuesIn(kLiteralCases),
                         [](const ::testing::TestParamInfo<LiteralCase>& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "three deep" is registered as "three_deep".
                             std::replace_if(
                                 n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); },
                                 '_');
                             return n;
                         });

// Rows divided by a0 exactly: 1/3 is not a double, so the quotient shows one rounding.
TEST(BracketSos, DividesEachRowByItsA0Once) {
    const CoeffTextResult r = ParseBracketSos("sos = [1 2 1 3 -1.5 0.75]");
    ASSERT_TRUE(r.Ok()) << r.reason;
    ASSERT_EQ(r.stages.size(), 1u);
    EXPECT_EQ(r.stages[0].single[0], 1.0f / 3.0f);
    // The stage fields name the numerator a and the denominator b, the reverse of the text. The
    // row reads b0 b1 b2 a0 a1 a2, so exact.a1 is its second entry, 2, over a0 = 3, while
    // single[3] is -1.5 / 3 = -0.5.
    EXPECT_EQ(r.stages[0].exact.a1, 2.0 / 3.0);
    EXPECT_EQ(r.stages[0].single[3], -0.5f);
    EXPECT_EQ(r.stages[0].single[4], 0.25f);
    // With a0 = 0 there is nothing to divide the row by, so it is refused.
    EXPECT_FALSE(ParseBracketSos("sos = [1 2 1 0 -1.5 0.75]").Ok());
    const CoeffTextResult ba = ParseBracketSos("b = [1, 2]\na = [1, 0.5]");
    EXPECT_FALSE(ba.Ok());
    EXPECT_NE(ba.reason.find("--from ba"), std::string::npos);
}

// to_chars without a precision writes the shortest text that reads back as the same double. It
// adds no terminator, so the string ends at the returned pointer.
std::string Shortest(double v) {
    char buf[40];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string Row(const char* name, const std::vector<double>& v) {
    std::string s = std::string(name) + " = [";
    for (std::size_t i = 0; i < v.size(); ++i) {
        s += (i ? ", " : "") + Shortest(v[i]);
    }
    return s + "]\n";
}

// Coefficients of the product, by convolution: {0.5} times {1, -1, 0.25} gives {0.5, -0.5, 0.125}.
// Both inputs must be non-empty, or the size is wrong.
std::vector<double> Multiply(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> out(x.size() + y.size() - 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t j = 0; j < y.size(); ++j) {
            out[i + j] += x[i] * y[j];
        }
    }
    return out;
}

// Horner's rule from the last entry down, p[i] being the factor of zinv to the power i. For {1,
// -0.5} it forms -0.5, then -0.5 * zinv + 1. Decrementing inside the condition lets the unsigned
// index reach 0 without wrapping.
Complex Evaluate(const std::vector<double>& p, Complex zinv) {
    Complex s = 0.0;
    for (std::size_t i = p.size(); i-- > 0;) {
        s = s * zinv + p[i];
    }
    return s;
}

// Product of the stage responses. The denominator's leading 1 is written out because a stage is
// already divided through by it.
Complex Response(const CoeffTextResult& r, Complex zinv) {
    Complex h = 1.0;
    for (const ConvertedStage& s : r.stages) {
        const Biquad& c = s.exact;
        h *= (c.a0 + zinv * (c.a1 + zinv * c.a2)) / (1.0 + zinv * (c.b1 + zinv * c.b2));
    }
    return h;
}

// A transfer function multiplied out from known sections of distinct roots factors back
// into a cascade of the same response, whatever the order.
TEST(Polynomial, FactorsBackToTheSameResponse) {
    // The fixed seed repeats the same sections on each run with a given standard library.
    std::mt19937 rng(20);
    std::uniform_real_distribution<double> radius(0.3, 0.97);
    std::uniform_real_distribution<double> angle(0.05, 3.1);
    for (const int sections : {1, 3, 7, 12}) {
        SCOPED_TRACE(sections);
        std::vector<double> b{0.5};
        std::vector<double> a{2.0}; // a0 = 2: divided through
        for (int i = 0; i < sections; ++i) {
            const double rp = radius(rng);
            const double tp = angle(rng);
            const double rz = radius(rng) + 0.03;
            const double tz = angle(rng);
            // A conjugate pair of radius r and angle t gives 1 - 2r cos(t) z^-1 + r^2 z^-2. Radii
            // below 1 keep the poles inside the unit circle.
            a = Multiply(a, {1.0, -2.0 * rp * std::cos(tp), rp * rp});
            b = Multiply(b, {1.0, -2.0 * rz * std::cos(tz), rz * rz});
        }
        // Each value as it is written, so that the text is the polynomial tested against.
        for (double& v : b) {
            v = std::stod(Shortest(v));
        }
        for (double& v : a) {
            v = std::stod(Shortest(v));
        }
        const CoeffTextResult r = ParsePolynomial(Row("b", b) + Row("a", a));
        ASSERT_TRUE(r.Ok()) << r.reason;
        EXPECT_EQ(r.format, CoeffFormat::Polynomial);
        EXPECT_EQ(r.stages.size(), static_cast<std::size_t>(sections));
        double peak = 0.0;
        double worst = 0.0;
        for (int k = 0; k < 200; ++k) {
            const Complex zinv = std::polar(1.0, -3.14159 * k / 200.0);
            const Complex want = Evaluate(b, zinv) / Evaluate(a, zinv);
            peak = std::max(peak, std::abs(want));
            worst = std::max(worst, std::abs(Response(r, zinv) - want));
        }
        // Measured against the peak, since near a zero the response is tiny and a pointwise
        // relative error would mean little.
        EXPECT_LE(worst, 1e-9 * peak);
    }
}

TEST(Polynomial, DelayKeptAndRefusals) {
    // z^-2 (0.5 + 0.25 z^-1) / (1 - 0.5 z^-1): two delays on one pole.
    const CoeffTextResult d = ParsePolynomial("b: 0 0 0.5 0.25\na: 1 -0.5\n");
    ASSERT_TRUE(d.Ok()) << d.reason;
    for (const double w : {0.0, 0.7, 2.0}) {
        const Complex zinv = std::polar(1.0, -w);
        const Complex want = zinv * zinv * (0.5 + 0.25 * zinv) / (1.0 - 0.5 * zinv);
        EXPECT_LT(std::abs(Response(d, zinv) - want), 1e-15) << w;
    }
    // The last two rows differ: 1e999 is itself no finite double, while 1e300 and 1e-300 both are
    // and only their quotient, 1e600, is not.
    const struct {
        const char* text;
        const char* part;
    } bad[] = {
        {"b = [1, 2]\na = [0, 1]", "a[0] = 0"},
        {"b = [0, 0]\na = [1]", "only zeros"},
        {"b = [1, 2]", "no denominator"},
        {"a = [1]\nsos = [1]", "'sos'"},
        {"b = [1 2; 3 4]\na = [1]", "matrix"},
        {"b = [1, 1e999]\na = [1]", "out of range"},
        {"b = [1e300]\na = [1e-300]", "beyond double range"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        const CoeffTextResult r = ParsePolynomial(c.text);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.reason.find(c.part), std::string::npos) << r.reason;
    }
    // The leading 1 and 129 further entries make a denominator of order 129.
    std::string order129 = "b = [1]\na = [1";
    for (int i = 0; i < 129; ++i) {
        order129 += ", 0.001";
    }
    EXPECT_NE(ParsePolynomial(order129 + "]").reason.find("order 129"), std::string::npos);
}

TEST(PolynomialRoots, ExactPairsZerosAndAccuracy) {
    // (x - 0.5)(x + 2)(x^2 - x + 0.5) x^2: roots 0.5, -2, 0.5 +- 0.5i, 0, 0.
    const std::vector<double> c = {1.0, 0.5, -2.0, 1.75, -0.5, 0.0, 0.0};
    const std::vector<Complex> r = PolynomialRoots(c);
    ASSERT_EQ(r.size(), 6u);
    // The two trailing zero coefficients must give roots at exactly zero; the others are allowed
    // an error below 1e-14.
    EXPECT_EQ(std::count(r.begin(), r.end(), Complex(0.0, 0.0)), 2);
    const Complex want[] = {{0.5, 0.0}, {-2.0, 0.0}, {0.5, 0.5}, {0.5, -0.5}};
    for (const Complex& w : want) {
        EXPECT_TRUE(std::any_of(r.begin(), r.end(), [&](const Complex& z) {
            return std::abs(z - w) < 1e-14;
        })) << w;
    }
    for (const Complex& z : r) {
        if (z.imag() != 0.0) {
            // Conjugates must match bit for bit, not nearly, so that a pair multiplies out to real
            // coefficients.
            EXPECT_EQ(std::count(r.begin(), r.end(), std::conj(z)), 1) << z;
        }
    }
}

// Detection: the formats of code arrays are recognised, a C array only with CMSIS's names.
TEST(CodeArrayDetection, RecognisedWithoutGuessing) {
    EXPECT_EQ(ParseCoefficientText("sos = [[1, 0, 0, 1, 0, 0]]", std::nullopt).format,
              CoeffFormat::SosLiteral);
    EXPECT_EQ(ParseCoefficientText("b = [1]\na = [1, 0.5]", std::nullopt).format,
              CoeffFormat::Polynomial);
    // A leading UTF-8 byte order mark must not hinder detection.
    EXPECT_TRUE(ParseCoefficientText("\xEF\xBB\xBF[1 0 0 1 0 0]", std::nullopt).Ok());
    // Five bare numbers do not show which sign convention their feedback terms follow, so the
    // reason must offer both options.
    const CoeffTextResult c = ParseCoefficientText("{1, 0, 0, -0.5, 0.25}", std::nullopt);
    EXPECT_FALSE(c.Ok());
    EXPECT_NE(c.reason.find("--from cmsis"), std::string::npos);
    EXPECT_NE(c.reason.find("--from c-biquad"), std::string::npos);
    for (const char* text :
         {"\"\"\"doc\"\"\"\nx = {'a': 1}\n", "a: {b: 1}\nc: [1, 2]\n", "int f() { return 0; }"}) {
        SCOPED_TRACE(text);
        const CoeffTextResult r = ParseCoefficientText(text, std::nullopt);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.reason.find("not coefficients in any"), std::string::npos) << r.reason;
    }
}

} // namespace
} // namespace kestrin
