/*
 * Checks filter designs by evaluating the z-domain response of the returned sections and comparing
 * it with closed-form gains, phases and magnitudes. The cookbook, Butterworth and Linkwitz-Riley
 * tests go from a design request through its coefficients to Response. The text and effect tests
 * instead compare parsed stages with one another or with a design made by another route, so they
 * need no response. Refusals are tested by looking for a fragment in the returned reason, which
 * makes those fragments part of what the designers must keep.
 */
#include "CookbookFilter.h"

#include "CoefficientFormat.h"
#include "ParametricEqFormat.h"
#include "SoxEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// Response converts hertz to an angle with this rate, so a section passed to it must have been
// designed at the same rate. It also puts the Nyquist limit at 24000 Hz for the refusal cases
// below.
constexpr double kFs = 48000.0;

// Evaluates the cascade on the unit circle by multiplying the section responses. The a
// coefficients are the numerator and the b coefficients the denominator, whose leading 1 is
// implied. At 0 Hz z1 is 1 and at kFs / 2 it is -1. An empty cascade yields 1, unity gain.
std::complex<double> Response(const std::vector<Biquad>& sections, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kFs);
    std::complex<double> h = 1.0;
    for (const Biquad& b : sections) {
        h *= (b.a0 + b.a1 * z1 + b.a2 * z1 * z1) / (1.0 + b.b1 * z1 + b.b2 * z1 * z1);
    }
    return h;
}

// An exact zero of the response would give minus infinity here, so table rows leave out the points
// where their shape has a zero.
double GainDb(const Biquad& b, double f) {
    return 20.0 * std::log10(std::abs(Response({b}, f)));
}

// What each shape is defined to do, checked on the response: the gain at 0 Hz, at f0 and
// near Nyquist. The table's expectations come from the definitions, not from the formulas.
struct ShapeCase {
    const char* name;
    CookbookSpec request;
    double dcDb, f0Db, nyquistDb; // NAN: not checked
};

// NaN compares unequal even to itself, which is why the test asks std::isnan instead of comparing
// with kNone.
const double kNone = NAN;

// A request lists shape, sampling rate, f0, gain in dB, width kind and width; the first-order rows
// stop early because they take no width. A shelf reaches half its gain in dB at f0, so 8 dB gives
// 4. The second-order low and high pass have gain Q at f0: Q 2 gives about +6.02 dB, Q 0.5 about
// -6.02 dB. A first-order pass is at about -3.01 dB there.
const ShapeCase kShapes[] = {
    {"peaking", {CookbookShape::Peaking, kFs, 1000, 6, WidthKind::Q, 1.4}, 0, 6, 0},
    {"peaking octaves", {CookbookShape::Peaking, kFs, 3000, -9, WidthKind::Octaves, 1}, 0, -9, 0},
    {"low shelf", {CookbookShape::LowShelf, kFs, 300, 8, WidthKind::Slope, 1}, 8, 4, 0},
    {"high shelf", {CookbookShape::HighShelf, kFs, 5000, -6, WidthKind::Q, 0.7}, 0, -3, -6},
    {"low pass",
     {CookbookShape::LowPass, kFs, 2000, 0, WidthKind::Q, 2},
     0,
     20 * std::log10(2.0),
     kNone},
    {"high pass",
     {CookbookShape::HighPass, kFs, 200, 0, WidthKind::Q, 0.5},
     kNone,
     20 * std::log10(0.5),
     0},
    {"band pass skirt",
     {CookbookShape::BandPassSkirt, kFs, 1000, 0, WidthKind::Q, 4},
     kNone,
     20 * std::log10(4.0),
     kNone},
    {"band pass peak",
     {CookbookShape::BandPassPeak, kFs, 1000, 0, WidthKind::Octaves, 0.5},
     kNone,
     0,
     kNone},
    {"notch", {CookbookShape::Notch, kFs, 50, 0, WidthKind::Q, 10}, 0, kNone, 0},
    {"all pass", {CookbookShape::AllPass, kFs, 700, 0, WidthKind::Q, 0.6}, 0, 0, 0},
    {"first-order low pass", {CookbookShape::LowPass1, kFs, 700}, 0, -10 * std::log10(2.0), kNone},
    {"first-order high pass",
     {CookbookShape::HighPass1, kFs, 700},
     kNone,
     -10 * std::log10(2.0),
     0},
    {"first-order all pass", {CookbookShape::AllPass1, kFs, 700}, 0, 0, 0},
    {"first-order low shelf", {CookbookShape::LowShelf1, kFs, 400, 10}, 10, 5, 0},
    {"first-order high shelf", {CookbookShape::HighShelf1, kFs, 4000, -12}, 0, -6, -12},
};

class CookbookShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(CookbookShapes, DoWhatTheirShapeIsDefinedToDo) {
    const ShapeCase& c = GetParam();
    const SectionDesign d = DesignCookbook(c.request);
    // Must be an ASSERT: it leaves the test before the section of a refused design is
    // dereferenced.
    ASSERT_TRUE(d.Ok()) << d.reason;
    const Biquad& b = *d.section;
    if (!std::isnan(c.dcDb)) {
        EXPECT_NEAR(GainDb(b, 0.0), c.dcDb, 1e-9);
    }
    if (!std::isnan(c.f0Db)) {
        EXPECT_NEAR(GainDb(b, c.request.f0), c.f0Db, 1e-9);
    }
    if (!std::isnan(c.nyquistDb)) {
        EXPECT_NEAR(GainDb(b, kFs / 2), c.nyquistDb, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CookbookShapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "first-order low pass" becomes "first_order_low_pass". Names must
                             // stay distinct after this replacement. The cast is needed because
                             // std::isalnum is undefined for negative char values.
                             for (char& ch : n) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return n;
                         });

TEST(CookbookFilter, ZerosAndPhasesWhereTheShapesPutThem) {
    const Biquad notch =
        *DesignCookbook({CookbookShape::Notch, kFs, 50, 0, WidthKind::Q, 10}).section;
    // Compared as a magnitude, since the decibel value of a zero is unbounded and would depend on
    // rounding alone.
    EXPECT_LT(std::abs(Response({notch}, 50)), 1e-9);
    const Biquad ap =
        *DesignCookbook({CookbookShape::AllPass, kFs, 700, 0, WidthKind::Q, 0.6}).section;
    // The phase at f0 is half a turn, right on the branch cut of std::arg, where rounding decides
    // between +pi and -pi. Hence the absolute value.
    EXPECT_NEAR(std::abs(std::arg(Response({ap}, 700))), std::numbers::pi, 1e-9);
    const Biquad ap1 = *DesignCookbook({CookbookShape::AllPass1, kFs, 700}).section;
    // A quarter turn is far from the branch cut, so here the sign is checked as well.
    EXPECT_NEAR(std::arg(Response({ap1}, 700)), -std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(ap1.a2, 0.0);
    EXPECT_EQ(ap1.b2, 0.0);
    // A zero coefficient is +0.
    const Biquad bp =
        *DesignCookbook({CookbookShape::BandPassPeak, kFs, 1000, 0, WidthKind::Q, 2}).section;
    // Comparing with 0.0 would also accept -0, so the sign bit is tested directly.
    EXPECT_FALSE(std::signbit(bp.a1));
}

TEST(CookbookFilter, RefusesWhatHasNoFilter) {
    struct Bad {
        CookbookSpec request;
        const char* part;
    };
    // Exactly 24000 Hz is refused too: f0 must lie strictly below half the rate. The NaN and
    // infinity rows match a word without the value, so they don't depend on how such values are
    // printed. In the last row the cookbook relation 1/Q^2 = (A + 1/A)(1/S - 1) + 2, with A =
    // 10^(12/40), gives about 2.50 * -0.9 + 2 = -0.25, so no real Q exists.
    const Bad bad[] = {
        {{CookbookShape::Peaking, kFs, 0, 3, WidthKind::Q, 1}, "frequency 0"},
        {{CookbookShape::Peaking, kFs, -5, 3, WidthKind::Q, 1}, "frequency -5"},
        {{CookbookShape::Peaking, kFs, 24000, 3, WidthKind::Q, 1}, "half the sampling"},
        {{CookbookShape::LowPass1, kFs, 30000}, "half the sampling"},
        {{CookbookShape::Peaking, kFs, NAN, 3, WidthKind::Q, 1}, "frequency"},
        {{CookbookShape::Peaking, 0, 100, 3, WidthKind::Q, 1}, "sampling frequency 0"},
        {{CookbookShape::Peaking, INFINITY, 100, 3, WidthKind::Q, 1}, "sampling frequency"},
        {{CookbookShape::Peaking, kFs, 100, INFINITY, WidthKind::Q, 1}, "gain"},
        {{CookbookShape::Peaking, kFs, 100, 3, WidthKind::Q, 0}, "Q 0"},
        {{CookbookShape::Notch, kFs, 100, 0, WidthKind::Q, -1}, "Q -1"},
        {{CookbookShape::Peaking, kFs, 100, 3, WidthKind::Octaves, 0}, "bandwidth 0"},
        {{CookbookShape::Peaking, kFs, 100, 3, WidthKind::Slope, 1}, "shelves only"},
        {{CookbookShape::LowShelf, kFs, 100, 12, WidthKind::Slope, 10}, "too steep"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.part);
        const SectionDesign d = DesignCookbook(b.request);
        EXPECT_FALSE(d.Ok());
        EXPECT_NE(d.reason.find(b.part), std::string::npos) << d.reason;
    }
}

// |H|^2 of a bilinear Butterworth of order N is 1 / (1 + (W / W0)^2N), W = tan(w / 2);
// a Linkwitz-Riley of order N is that of order N/2 squared.
TEST(CookbookFilter, ButterworthAndLinkwitzRileyOfEveryOrderMatchTheirMagnitude) {
    const double f0 = 1500.0;
    const double w0 = std::tan(std::numbers::pi * f0 / kFs);
    for (const bool high : {false, true}) {
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(std::to_string(n) + (high ? " high" : " low"));
            const CascadeDesign bw = DesignButterworth(high, n, kFs, f0);
            ASSERT_TRUE(bw.Ok()) << bw.reason;
            // Rounds up because an odd order needs a first-order section: order 5 takes 3
            // sections.
            EXPECT_EQ(bw.sections.size(), static_cast<std::size_t>((n + 1) / 2));
            // Passing 2 * n keeps the order even, and n sections are expected. For n = 3, two
            // separate third-order Butterworth cascades would take 4, so the two first-order parts
            // have to share one section.
            const CascadeDesign lr = DesignLinkwitzRiley(high, 2 * n, kFs, f0);
            ASSERT_TRUE(lr.Ok()) << lr.reason;
            EXPECT_EQ(lr.sections.size(), static_cast<std::size_t>(n));
            for (const double f : {50.0, 700.0, 1500.0, 3000.0, 12000.0}) {
                const double ratio = std::tan(std::numbers::pi * f / kFs) / w0;
                // The high pass mirrors the low pass about f0 on the warped axis, so inverting the
                // ratio lets one formula serve both. At f = f0 r is 1, giving 1/sqrt(2) for
                // Butterworth and 1/2 for Linkwitz-Riley.
                const double r = high ? 1.0 / ratio : ratio;
                const double bwWant = 1.0 / std::sqrt(1.0 + std::pow(r, 2 * n));
                EXPECT_NEAR(std::abs(Response(bw.sections, f)), bwWant, 1e-9) << f;
                EXPECT_NEAR(std::abs(Response(lr.sections, f)), 1.0 / (1.0 + std::pow(r, 2 * n)),
                            1e-9)
                    << f;
            }
        }
    }
    EXPECT_NEAR(DesignButterworth(false, 2, kFs, f0).sections[0].b2,
                DesignCookbook({CookbookShape::LowPass, kFs, f0, 0, WidthKind::Q, kButterworthQ})
                    .section->b2,
                1e-15);
    for (const int bad : {0, -1, 129}) {
        EXPECT_FALSE(DesignButterworth(false, bad, kFs, f0).Ok());
    }
    // 3 and 7 fail for being odd, as half the order must be a whole Butterworth order.
    for (const int bad : {0, 3, 7, 130}) {
        EXPECT_FALSE(DesignLinkwitzRiley(true, bad, kFs, f0).Ok());
    }
    EXPECT_FALSE(DesignButterworth(false, 4, kFs, 30000).Ok());
}

TEST(CookbookFilter, ShelfSlopeAndQAreOneRelation) {
    for (const double g : {-12.0, -3.0, 0.5, 6.0, 15.0}) {
        SCOPED_TRACE(g);
        // At slope 1 the gain-dependent term of the relation vanishes, so this Q maps to 1
        // whatever the gain.
        EXPECT_NEAR(*ShelfSlopeFromQ(kButterworthQ, g), 1.0, 1e-12);
        // For g = 6, A + 1/A is about 2.12, and 1/Q^2 = 4 leaves 2 = 2.12 * (1/S - 1), so S is
        // about 0.515. Designing the shelf from either number must then give matching
        // coefficients.
        const double s = *ShelfSlopeFromQ(0.5, g);
        const Biquad byQ =
            *DesignCookbook({CookbookShape::LowShelf, kFs, 300, g, WidthKind::Q, 0.5}).section;
        const Biquad byS =
            *DesignCookbook({CookbookShape::LowShelf, kFs, 300, g, WidthKind::Slope, s}).section;
        EXPECT_NEAR(byQ.a0, byS.a0, 1e-12);
        EXPECT_NEAR(byQ.b1, byS.b1, 1e-12);
        EXPECT_NEAR(byQ.b2, byS.b2, 1e-12);
    }
    EXPECT_FALSE(ShelfSlopeFromQ(0.0, 3.0));
    EXPECT_FALSE(ShelfSlopeFromQ(-1.0, 3.0));
    EXPECT_FALSE(ShelfSlopeFromQ(NAN, 3.0));
}

// Spellings that mean the same filter give the same bits.
TEST(ParametricEq, SpellingsOfOneFilterAgree) {
    // Uses EXPECT because an ASSERT can't return from a lambda that yields a value. A failed parse
    // is recorded and comes back as an empty list, which callers must size-check before indexing.
    const auto stages = [](const std::string& text) {
        const CoeffTextResult r = ParseParametricEq(text, kFs);
        EXPECT_TRUE(r.Ok()) << text << ": " << r.reason;
        return r.Ok() ? r.stages : std::vector<ConvertedStage>{};
    };
    const auto same = [&](const std::string& x, const std::string& y) {
        SCOPED_TRACE(x + " / " + y);
        const auto a = stages(x);
        const auto b = stages(y);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(a[i].single[k], b[i].single[k]);
            }
        }
    };
    // The byte-order mark is a literal of its own because the "f" of "filter" is a hex digit and
    // would otherwise extend the \xBF escape. The second spelling also varies case, spacing,
    // units, line ending and the missing filter number.
    same("Filter 1: ON PK Fc 1000 Hz Gain 3 dB Q 2\n",
         "\xEF\xBB\xBF"
         "filter:   on   pk   fc 1000   gain 3dB   q 2\r\n");
    same("Filter 1: ON LP Fc 500 Hz\n", "Filter 2: ON LPQ Fc 500 Hz Q 0.70710678118654752\n");
    same("Filter: ON LS 12dB Fc 100 Hz Gain 6 dB\n", "Filter: ON LS 12 dB Fc 100 Hz Gain 6 dB\n");
    // Leaving out the slope of an LSC means 10.8 dB.
    same("Filter: ON LSC Fc 100 Hz Gain 6 dB\n", "Filter: ON LSC 10.8 dB Fc 100 Hz Gain 6 dB\n");
    // Comments, OFF filters, None and the channel line add no stage; otherwise the size check in
    // same would fail.
    same("# comment\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\nFilter 2: OFF HP Fc 80 Hz\n"
         "Filter 3: ON None\nChannel: all\n",
         "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n");
    // SoX's equalizer with an octave width is parametric EQ's PK with BW Oct.
    const auto pk = stages("Filter: ON PK Fc 1000 Hz Gain -4 dB BW Oct 0.5\n");
    const std::vector<std::string> args = {"1k", "0.5o", "-4"};
    const SoxEffectDesign eq = DesignSoxEffect("equalizer", args, kFs);
    ASSERT_TRUE(eq.Ok()) << eq.reason;
    ASSERT_EQ(pk.size(), 1u);
    EXPECT_EQ(pk[0].exact.a0, eq.section->a0);
    EXPECT_EQ(pk[0].exact.b2, eq.section->b2);
}

TEST(ParametricEq, PreampScalesTheFirstNumeratorOnly) {
    const CoeffTextResult plain = ParseParametricEq(
        "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\nFilter 2: ON HP Fc 20 Hz\n", kFs);
    const CoeffTextResult amp = ParseParametricEq(
        "Preamp: -3 dB\nPreamp: -3.0206 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n"
        "Filter 2: ON HP Fc 20 Hz\n",
        kFs);
    ASSERT_TRUE(plain.Ok() && amp.Ok()) << amp.reason;
    // The two preamps add up in dB: -3 - 3.0206 = -6.0206.
    const double g = std::pow(10.0, -6.0206 / 20.0); // about one half
    EXPECT_NEAR(amp.stages[0].exact.a0, plain.stages[0].exact.a0 * g, 1e-15);
    EXPECT_NEAR(amp.stages[0].exact.a2, plain.stages[0].exact.a2 * g, 1e-15);
    // Scaling the denominator would move the poles, and scaling the second stage would apply the
    // gain twice, so both must stay bit-equal.
    EXPECT_EQ(amp.stages[0].exact.b1, plain.stages[0].exact.b1);
    EXPECT_EQ(amp.stages[1].exact.a0, plain.stages[1].exact.a0);
    // Source lines count from 1 and include the preamp lines.
    EXPECT_EQ(amp.stages[1].line, 4);
    // A preamp alone is a gain.
    const CoeffTextResult only = ParseParametricEq("Preamp: 6 dB\n", kFs);
    ASSERT_TRUE(only.Ok()) << only.reason;
    ASSERT_EQ(only.stages.size(), 1u);
    EXPECT_NEAR(only.stages[0].exact.a0, std::pow(10.0, 0.3), 1e-15);
}

TEST(ParametricEq, RecognisedOnlyByItsOwnLinesAndNeedsARate) {
    EXPECT_TRUE(HasParametricEqMarker("\xEF\xBB\xBF"
                                      "Filter Settings file\nanything\n"));
    EXPECT_TRUE(HasParametricEqMarker("# x\nFilter 3: OFF PK Fc 1 Hz\n"));
    // A filter line behind a comment sign doesn't mark the format, whereas an OFF filter does.
    EXPECT_FALSE(HasParametricEqMarker("1 0 0 0 0\n# Filter 1: ON PK\n"));
    EXPECT_FALSE(HasParametricEqMarker("biquad 1 0 0 1 0 0\n"));
    const std::string text = "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n";
    // The format is recognised from the text, but frequencies in hertz can't become coefficients
    // without a rate. The plain numbers further down parse without one.
    const CoeffTextResult none = ParseCoefficientText(text, std::nullopt);
    EXPECT_EQ(none.status, CoeffTextStatus::NeedsSampleRate);
    EXPECT_NE(none.reason.find("--fs"), std::string::npos);
    const CoeffTextResult found = ParseCoefficientText(text, std::nullopt, 44100.0);
    ASSERT_TRUE(found.Ok()) << found.reason;
    EXPECT_EQ(found.format, CoeffFormat::Peq);
    // A byte-order mark does not hide the other formats' numbers either.
    const CoeffTextResult sos = ParseCoefficientText("\xEF\xBB\xBF"
                                                     "1 0 0 1 0 0\n",
                                                     std::nullopt);
    ASSERT_TRUE(sos.Ok()) << sos.reason;
    EXPECT_EQ(sos.format, CoeffFormat::Sos);
}

TEST(SoxEffect, RefusesWhatSoxWouldNotTake) {
    struct Bad {
        const char* name;
        std::vector<std::string> args;
        const char* part;
    };
    // The quoted fragments show that the offending argument is named whole: "1,5" is rejected as
    // one token, not read as 1. With -1 the low pass is single-pole and takes no width, so the
    // extra "2q" brings up the usage text.
    const Bad bad[] = {
        {"equalizer", {"1k", "2q"}, "FREQ WIDTH GAIN"},
        {"equalizer", {"1k", "2s", "3"}, "'2s'"},
        {"bass", {}, "GAIN"},
        {"bass", {"x"}, "'x'"},
        {"lowpass", {"-1", "1000", "2q"}, "-1 FREQ"},
        {"highpass", {"30k"}, "half the sampling"},
        {"bandpass", {"-c", "1000"}, "FREQ WIDTH"},
        {"allpass", {"1000", "0q"}, "Q 0"},
        {"bandreject", {"1,5", "2q"}, "'1,5'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.part);
        const SoxEffectDesign d = DesignSoxEffect(b.name, b.args, kFs);
        EXPECT_FALSE(d.Ok());
        EXPECT_NE(d.reason.find(b.part), std::string::npos) << d.reason;
    }
}

} // namespace
} // namespace kestrin
