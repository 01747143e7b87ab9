#include "StageAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Complex = std::complex<double>;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Polynomials built from the roots they must have, with coefficients exact in double.
struct RootCase {
    const char* name;
    double c2, c1, c0;
    std::vector<Complex> roots; // the finite roots, in the documented order
    int infinite;               // roots at infinity
    double tolerance;           // relative to the root's magnitude
};

TEST(StageAnalysis, SolvesQuadraticsWithoutLosingTheSmallRoot) {
    const RootCase cases[] = {
        {"distinct real", 1, -3, 2, {2.0, 1.0}, 0, 0},
        {"double root", 1, 2, 1, {-1.0, -1.0}, 0, 0},
        {"complex pair", 1, -1, 0.5, {{0.5, 0.5}, {0.5, -0.5}}, 0, 1e-16},
        {"a root at zero", 1, -0.5, 0, {0.5, 0.0}, 0, 0},
        {"both at zero", 1, 0, 0, {0.0, 0.0}, 0, 0},
        {"leading coefficient not 1", 2, -6, 4, {2.0, 1.0}, 0, 0},
        {"negative leading coefficient", -1, 0, 1, {1.0, -1.0}, 0, 0},
        // (z - 1e8)(z - 1e-8): the textbook formula returns 0 for the small root.
        {"roots 16 orders apart", 1, -(1e8 + 1e-8), 1, {1e8, 1e-8}, 0, 1e-15},
        // (z - 1)(z - (1 - 2^-26)): nearly coincident; the discriminant is 2^-52 and exact.
        {"nearly coincident", 1, -(2 - 0x1p-26), 1 - 0x1p-26, {1.0, 1 - 0x1p-26}, 0, 1e-15},
        {"degree one", 0, 2, -1, {0.5}, 1, 0},
        {"degree zero", 0, 0, 3, {}, 2, 0},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QuadraticRoots r = SolveQuadratic(c.c2, c.c1, c.c0);
        ASSERT_EQ(r.count, 2);
        int finite = 0;
        for (const ComplexRoot& root : r.root) {
            if (!root.finite) {
                EXPECT_TRUE(std::isinf(root.radius));
                continue;
            }
            ASSERT_LT(finite, static_cast<int>(c.roots.size()));
            const Complex want = c.roots[static_cast<std::size_t>(finite++)];
            const double scale = std::max(std::abs(want), 1e-300);
            EXPECT_LE(std::abs(Complex(root.re, root.im) - want), c.tolerance * scale)
                << root.re << " " << root.im << " want " << want;
            EXPECT_NEAR(root.radius, std::abs(want), 1e-15 * scale);
            EXPECT_FALSE(std::signbit(root.im) && root.im == 0.0) << "-0 imaginary part";
        }
        EXPECT_EQ(finite, static_cast<int>(c.roots.size()));
        EXPECT_EQ(2 - finite, c.infinite);
    }
    EXPECT_EQ(SolveQuadratic(0, 0, 0).count, 0); // every z is a root
}

TEST(StageAnalysis, VerdictsOnAndAroundTheUnitCircle) {
    struct Case {
        const char* name;
        double b1, b2;
        Stability want;
    };
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const Case cases[] = {
        {"pass-through", 0, 0, Stability::Stable},
        {"complex poles, radius 0.5", -0.5, 0.25, Stability::Stable},
        {"b2 = 1, complex poles", -1, 1, Stability::Marginal},
        {"b2 the float below 1", -1, belowOne, Stability::Stable},
        {"b2 the float above 1", -1, std::nextafter(1.0f, 2.0f), Stability::Unstable},
        {"a real pole at 1", -1.5, 0.5, Stability::Marginal},
        {"a real pole at -1", 1.5, 0.5, Stability::Marginal},
        {"a double pole at 1", -2, 1, Stability::Marginal},
        {"a pole just inside by 1e-8", -(1 - 1e-8), 0, Stability::Stable},
        {"a pole just outside by 1e-8", -(1 + 1e-8), 0, Stability::Unstable},
        {"poles 1.5 and 1", -2.5, 1.5, Stability::Unstable},
        {"sign-flipped resonator", 1.8, -0.9, Stability::Unstable},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, Stability::Unstable},
        {"infinite", kInf, 0.5, Stability::Unstable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StabilityOf(c.b1, c.b2), c.want);
    }
    EXPECT_STREQ(StabilityName(Stability::Marginal), "marginal");
    EXPECT_STREQ(StabilityName(Stability::NonFinite), "non-finite");
}

// A coefficient that is not a finite number, wherever it stands, makes the stage put out NaN:
// a verdict of its own, also where the poles alone look stable.
TEST(StageAnalysis, ANonFiniteCoefficientIsItsOwnVerdict) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int at = 0; at < 5; ++at) {
        for (const double bad : {nan, kInf, -kInf}) {
            double v[5] = {1, 0, 0, -0.5, 0.25};
            v[at] = bad;
            const Biquad c{v[0], v[1], v[2], v[3], v[4]};
            SCOPED_TRACE(testing::Message() << "coefficient " << at << " = " << bad);
            EXPECT_EQ(StageStability(c), Stability::NonFinite);
            const Biquad stages[] = {{1, 0, 0, -0.5, 0.25}, c};
            const CascadeAnalysis a = AnalyseCascade(stages, 8000);
            EXPECT_EQ(a.stages[0].stability, Stability::Stable);
            EXPECT_EQ(a.stages[1].stability, Stability::NonFinite);
            EXPECT_FALSE(a.stages[1].flippedFeedbackStable);
            EXPECT_FALSE(a.stable);
            EXPECT_TRUE(a.NonFinite());
            EXPECT_FALSE(a.peak.has_value());
        }
    }
    // Finite coefficients: the verdict of the poles.
    EXPECT_EQ(StageStability({0.5, 2, 1, -0.5, 0.25}), Stability::Stable);
    EXPECT_EQ(StageStability({1, 0, 0, -1, 1}), Stability::Marginal);
    EXPECT_EQ(StageStability({1, 0, 0, 1.8, -0.9}), Stability::Unstable);
}

TEST(StageAnalysis, RootFrequenciesInHertz) {
    const double fs = 48000;
    const struct {
        ComplexRoot root;
        double hz;
    } cases[] = {
        {{1, 0, 1, true}, 0},
        {{-0.5, 0, 0.5, true}, 24000},
        {{0, 0.9, 0.9, true}, 12000},
        {{0, -0.9, 0.9, true}, -12000},
        {{0.5, 0.5, std::sqrt(0.5), true}, 6000},
        {{0, 0, 0, true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(RootHz(c.root, fs), c.hz, 1e-9);
    }
}

// |H| straight from the complex transfer function, the plain way but in long double, so
// that its own cancellation near a zero stays below what is compared.
double DirectGainDb(const Biquad& c, double w) {
    using L = long double;
    const std::complex<L> z1 = std::polar(L{1}, -static_cast<L>(w));
    const std::complex<L> n = L{c.a0} + L{c.a1} * z1 + L{c.a2} * z1 * z1;
    const std::complex<L> d = L{1} + L{c.b1} * z1 + L{c.b2} * z1 * z1;
    return static_cast<double>(20.0L * std::log10(std::abs(n) / std::abs(d)));
}

void ExpectSameGain(double got, double want) {
    if (std::isinf(want)) {
        EXPECT_EQ(got, want);
    } else {
        EXPECT_NEAR(got, want, 1e-12);
    }
}

TEST(StageAnalysis, GridGainsMatchTheTransferFunction) {
    const Biquad stages[] = {
        {0.0675, 0.135, 0.0675, -1.143, 0.4128}, // a low-pass
        {1.02, -1.93, 0.93, -1.93, 0.95},        // a peak
        {0.5, 0, -0.5, -0.2, 0.7},               // a band-pass with zeros at DC and fs/2
        {2, 0, 0, 0, 0},                         // a gain of 6 dB
        {0.9, -1.8, 0.9, -1.79, 0.81},           // a high-pass
    };
    for (const Biquad& c : stages) {
        SCOPED_TRACE(c.a0);
        for (int k = 1; k < kGainGridIntervals; k += 997) {
            const double w = std::numbers::pi * k / kGainGridIntervals;
            EXPECT_NEAR(StageGainDbAt(c, k), DirectGainDb(c, w), 1e-9) << k;
        }
        // The ends are exact: the sums of the coefficients.
        const double dc = 20 * std::log10(std::fabs((c.a0 + c.a1 + c.a2) / (1 + c.b1 + c.b2)));
        const double ny = 20 * std::log10(std::fabs((c.a0 - c.a1 + c.a2) / (1 - c.b1 + c.b2)));
        ExpectSameGain(StageGainDbAt(c, 0), dc);
        ExpectSameGain(StageGainDbAt(c, kGainGridIntervals), ny);
    }
}

TEST(StageAnalysis, CascadePeakAndHeadroom) {
    // Two resonators: poles at radius 0.99 at a quarter and at an eighth of fs.
    const double r = 0.99;
    const Biquad quarter{1 - r, 0, 0, 0, r * r};
    const Biquad eighth{0.05, 0, 0, -2 * r * std::cos(std::numbers::pi / 4), r * r};
    const Biquad stages[] = {quarter, eighth};
    const double fs = 8000;
    const CascadeAnalysis a = AnalyseCascade(stages, fs);
    ASSERT_EQ(a.stages.size(), 2u);
    EXPECT_TRUE(a.stable);
    EXPECT_EQ(a.fs, fs);

    // Each stage's peak: the largest of its grid values, where the grid puts it.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        double best = -kInf;
        int at = 0;
        for (int k = 0; k <= kGainGridIntervals; ++k) {
            const double g = StageGainDbAt(stages[i], k);
            if (g > best) {
                best = g;
                at = k;
            }
        }
        EXPECT_EQ(a.stages[i].peakGainDb, best);
        EXPECT_EQ(a.stages[i].peakHz, fs * at / (2.0 * kGainGridIntervals));
        EXPECT_EQ(a.stages[i].dcGainDb, StageGainDbAt(stages[i], 0));
        EXPECT_EQ(a.stages[i].nyquistGainDb, StageGainDbAt(stages[i], kGainGridIntervals));
        EXPECT_EQ(a.stages[i].stability, Stability::Stable);
    }
    EXPECT_NEAR(a.stages[0].peakHz, 2000, fs / kGainGridIntervals);
    EXPECT_NEAR(a.stages[1].peakHz, 1000, 5);

    double best = -kInf;
    int at = 0;
    for (int k = 0; k <= kGainGridIntervals; ++k) {
        const double g = StageGainDbAt(stages[1], k) + StageGainDbAt(stages[0], k);
        if (g > best) {
            best = g;
            at = k;
        }
    }
    ASSERT_TRUE(a.peak.has_value());
    EXPECT_EQ(a.peak->gainDb, best);
    EXPECT_EQ(a.peak->hz, fs * at / (2.0 * kGainGridIntervals));
    EXPECT_EQ(a.peak->headroomDb, best > 0 ? best : 0.0);
    EXPECT_FALSE(a.NonFinite());
}

TEST(StageAnalysis, UnstableStagesPolesOnTheGridAndTheHint) {
    const Biquad stages[] = {
        {1, 0, 0, -0.5, 0.25}, // stable, and stable flipped
        {1, 2, 1, 1.8, -0.9},  // a resonator with its feedback signs flipped
        {1, 0, 0, -1.5, 0.5},  // a pole at z = 1: infinite gain at DC
        {0, 0, 0, 0.3, 0.1},   // nothing passes
    };
    const CascadeAnalysis a = AnalyseCascade(stages, 22050);
    EXPECT_FALSE(a.stable);
    EXPECT_EQ(a.stages[0].stability, Stability::Stable);
    EXPECT_TRUE(a.stages[0].flippedFeedbackStable);
    EXPECT_EQ(a.stages[1].stability, Stability::Unstable);
    EXPECT_TRUE(a.stages[1].flippedFeedbackStable);
    EXPECT_EQ(a.stages[2].stability, Stability::Marginal);
    EXPECT_FALSE(a.stages[2].flippedFeedbackStable); // z^2 + 1.5 z - 0.5 has a root beyond -1
    EXPECT_EQ(a.stages[2].dcGainDb, kInf);
    EXPECT_EQ(a.stages[2].peakGainDb, kInf);
    EXPECT_EQ(a.stages[2].peakHz, 0.0);
    EXPECT_EQ(a.stages[3].zeros.count, 0);
    EXPECT_EQ(a.stages[3].peakGainDb, -kInf);
    // Not stable: the output grows without bound, so the cascade has no peak or headroom,
    // whatever the sum of the stages' gains on the grid says.
    EXPECT_FALSE(a.peak.has_value());
    EXPECT_FALSE(a.NonFinite());

    // A stage that passes nothing in a stable cascade: every point -inf, nothing clips.
    const Biquad silent[] = {stages[0], stages[3]};
    const CascadeAnalysis q = AnalyseCascade(silent, 22050);
    EXPECT_TRUE(q.stable);
    ASSERT_TRUE(q.peak.has_value());
    EXPECT_EQ(q.peak->gainDb, -kInf);
    EXPECT_EQ(q.peak->hz, 0.0);
    EXPECT_EQ(q.peak->headroomDb, 0.0);
}

} // namespace
} // namespace kestrin
