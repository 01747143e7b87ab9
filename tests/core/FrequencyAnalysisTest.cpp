/*
 * Checks the frequency analysis of biquad cascades: gain, phase and group delay over a frequency
 * grid. Tests on the curves of a single run mostly go through Analyse, which builds the cascade
 * and reports a refusal, while those on refusals, threads and partial ranges call AnalyseFrequency
 * themselves to see the whole result. Expected values come from algebra, from one curve checked
 * against another, or from a second run compared bit for bit. The grid and the phase unwrapping
 * are also tested alone, as the curves rest on both.
 */
#include "FrequencyAnalysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace kestrin {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// A refusal is recorded as a non-fatal failure with its reason, and the caller still receives
// r.analysis. The scale and perSection defaults give the plain case: a linear grid and the
// cascade's curves only.
FrequencyAnalysis Analyse(const std::vector<Biquad>& sections, double fs, std::size_t points,
                          FrequencyScale scale = FrequencyScale::Linear, bool perSection = false) {
    const FrequencyAnalysisResult r =
        AnalyseFrequency(Cascade(sections), {fs, points, scale, perSection});
    EXPECT_TRUE(r.ok) << r.reason;
    return r.analysis;
}

// The angle of grid point k in rad per sample.
double Omega(const FrequencyAnalysis& a, std::size_t k) {
    // The last grid point, fs/2, maps to pi whatever fs is; with fs = 48000, 12000 Hz gives pi/2.
    return 2.0 * kPi * a.hz[k] / a.fs;
}

// Singular points on the grid: the documented values where a section's numerator or
// denominator is exactly zero, on a 5-point linear grid (0, fs/8, fs/4, 3fs/8, fs/2).
struct SingularCase {
    const char* name;
    std::vector<Biquad> sections;
    // Index on the 5-point grid, where point k lies at k * pi/4 rad per sample: 0 is DC, 2 is fs/4
    // and 4 is fs/2.
    std::size_t point;
    double gainDb; // +-inf, or NaN
};

TEST(FrequencyAnalysis, ExactZerosPolesAndIndeterminatePoints) {
    // The coefficients run b0, b1, b2, a1, a2, with the denominator 1 + a1 z^-1 + a2 z^-2. At
    // fs/2, z^-1 is -1, so this numerator is 0.5 - 0.5 = 0.
    const Biquad zeroAtNyquist{0.5, 0.5, 0.0, 0.0, 0.0}; // (1 + z^-1) / 2
    const Biquad zeroAtDc{1.0, -1.0, 0.0, 0.0, 0.0};     // 1 - z^-1
    const Biquad doubleZeroNyquist{1.0, 2.0, 1.0, 0.0, 0.0};
    // At fs/4, z^-2 is -1, so the denominator 1 + z^-2 is exactly 0 there and the gain is +inf.
    const Biquad polesAtQuarter{1.0, 0.0, 0.0, 0.0, 1.0}; // poles at +-j, on the circle
    const Biquad zerosAtQuarter{1.0, 0.0, 1.0, 0.0, 0.0}; // zeros at +-j
    const Biquad zeroOverPole{1.0, 0.0, 1.0, 0.0, 1.0};   // 0/0 at fs/4
    // A zero alone gives -inf and a pole alone +inf. Where both meet, in one section or across
    // two, the gain has no value and NaN is expected. A finite section beside a zero leaves the
    // -inf as it is.
    const SingularCase cases[] = {
        {"zero at fs/2", {zeroAtNyquist}, 4, -kInf},
        {"zero at DC", {zeroAtDc}, 0, -kInf},
        {"double zero at fs/2", {doubleZeroNyquist}, 4, -kInf},
        {"pole on the circle at fs/4", {polesAtQuarter}, 2, kInf},
        {"a section's 0/0", {zeroOverPole}, 2, std::nan("")},
        {"a zero of one section on a pole of another",
         {zerosAtQuarter, polesAtQuarter},
         2,
         std::nan("")},
        {"zero and a finite section", {zeroAtNyquist, Biquad{2.0, 0.0, 0.0, -0.5, 0.0}}, 4, -kInf},
    };
    for (const SingularCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The singular index must not depend on fs. The zero must also come out exact: evaluating
        // the cosine of a rounded pi/2 gives about 6e-17 rather than 0, and the gain would be a
        // large finite number instead of an infinity.
        for (const double fs : {1.0, 44100.0, 7.25}) {
            SCOPED_TRACE(fs);
            const FrequencyAnalysis a = Analyse(c.sections, fs, 5);
            const ResponseCurves& r = a.cascade;
            // NaN never compares equal, not even to itself, so it needs its own check; the
            // infinities can be compared directly.
            if (std::isnan(c.gainDb)) {
                EXPECT_TRUE(std::isnan(r.gainDb[c.point]));
            } else {
                EXPECT_EQ(r.gainDb[c.point], c.gainDb);
            }
            // The phase and delay have no value at the singular point even where the gain is a
            // definite infinity.
            EXPECT_TRUE(std::isnan(r.phaseRad[c.point]));
            EXPECT_TRUE(std::isnan(r.phaseUnwrappedRad[c.point]));
            EXPECT_TRUE(std::isnan(r.groupDelaySamples[c.point]));
            EXPECT_TRUE(std::isnan(r.groupDelaySeconds[c.point]));
            // Every other point has a value, and the unwrapping goes on past the gap.
            for (std::size_t k = 0; k < 5; ++k) {
                if (k == c.point) {
                    continue;
                }
                SCOPED_TRACE(k);
                EXPECT_TRUE(std::isfinite(r.gainDb[k]));
                EXPECT_TRUE(std::isfinite(r.phaseRad[k]));
                EXPECT_TRUE(std::isfinite(r.phaseUnwrappedRad[k]));
                EXPECT_TRUE(std::isfinite(r.groupDelaySamples[k]));
            }
        }
    }
}

// Sections whose response is known in closed form, checked at every point of both grids.
struct ClosedFormCase {
    const char* name;
    Biquad section;
    // Plain function pointers are enough because the lambdas below capture nothing.
    double (*gainDb)(double w);
    double (*phase)(double w); // unwrapped, continuous from w = 0
    double (*delay)(double w);
};

TEST(FrequencyAnalysis, MatchesClosedFormsOnBothGrids) {
    // For the pole at 0.5 the squared magnitude of the denominator is 1 + 0.25 - cos w. At w = 0
    // that is 0.25, so the gain is -10 log10(0.25) = 6.02 dB and the delay is (0.5 - 0.25) / 0.25
    // = 1 sample.
    const ClosedFormCase cases[] = {
        {"pass-through", Biquad::PassThrough(), [](double) { return 0.0; },
         [](double) { return 0.0; }, [](double) { return 0.0; }},
        {"two-sample delay",
         {0.0, 0.0, 1.0, 0.0, 0.0},
         [](double) { return 0.0; },
         [](double w) { return -2.0 * w; },
         [](double) { return 2.0; }},
        {"inverted one-sample delay",
         {0.0, -1.0, 0.0, 0.0, 0.0},
         [](double) { return 0.0; },
         [](double w) { return kPi - w; },
         [](double) { return 1.0; }},
        // 1 / (1 - 0.5 z^-1)
        {"one pole at 0.5",
         {1.0, 0.0, 0.0, -0.5, 0.0},
         [](double w) { return -10.0 * std::log10(1.25 - std::cos(w)); },
         [](double w) { return -std::atan2(0.5 * std::sin(w), 1.0 - 0.5 * std::cos(w)); },
         [](double w) { return (0.5 * std::cos(w) - 0.25) / (1.25 - std::cos(w)); }},
    };
    for (const ClosedFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const FrequencyScale scale : {FrequencyScale::Linear, FrequencyScale::Log}) {
            const FrequencyAnalysis a = Analyse({c.section}, 48000.0, 301, scale);
            for (std::size_t k = 0; k < a.hz.size(); ++k) {
                SCOPED_TRACE(k);
                const double w = Omega(a, k);
                EXPECT_NEAR(a.cascade.gainDb[k], c.gainDb(w), 1e-12);
                // Both sides are taken relative to point 0, because unwrapping fixes the phase
                // only up to whole turns. The closed form is evaluated at point 0 as well, since
                // the log grid does not start at w = 0.
                EXPECT_NEAR(a.cascade.phaseUnwrappedRad[k] - a.cascade.phaseUnwrappedRad[0],
                            c.phase(w) - c.phase(Omega(a, 0)), 1e-12);
                const double wrapped = a.cascade.phaseRad[k];
                EXPECT_GT(wrapped, -kPi);
                EXPECT_LE(wrapped, kPi);
                // The closed form is unwrapped, so the two may differ by whole turns, which the
                // remainder removes. For the two-sample delay at w = 0.9 pi the phase -1.8 pi is
                // wrapped to 0.2 pi; the difference of 2 pi counts as 0.
                EXPECT_NEAR(std::remainder(wrapped - c.phase(w), 2.0 * kPi), 0.0, 1e-12);
                EXPECT_NEAR(a.cascade.groupDelaySamples[k], c.delay(w), 1e-12);
                EXPECT_DOUBLE_EQ(a.cascade.groupDelaySeconds[k],
                                 a.cascade.groupDelaySamples[k] / 48000.0);
            }
        }
    }
}

TEST(FrequencyAnalysis, GroupDelayIsTheSlopeOfTheUnwrappedPhase) {
    // A resonant low-pass, a notch and an all-pass pair: the closed form against a central
    // difference of the phase on a fine grid.
    const std::vector<Biquad> sections = {
        {0.0675, 0.1349, 0.0675, -1.1430, 0.4128},
        {0.9605, -1.8686, 0.9605, -1.8686, 0.9210},
        {0.81, -1.6, 1.0, -1.6, 0.81},
    };
    // With 65536 points the step in w is pi/65535, about 4.8e-5 rad, small enough for a central
    // difference. The section curves are requested for the sums below.
    const FrequencyAnalysis a = Analyse(sections, 2.0, 1 << 16, FrequencyScale::Linear, true);
    // The difference needs a neighbour on both sides, so the first and last points are left out;
    // the stride of 97 samples the grid.
    for (std::size_t k = 1; k + 1 < a.hz.size(); k += 97) {
        SCOPED_TRACE(k);
        const double dw = Omega(a, k + 1) - Omega(a, k - 1);
        // Group delay is minus the derivative of phase by w. The wrapped phase would not do: a
        // jump of 2 pi across two steps would show up as a false slope of about 65535 samples.
        const double slope =
            -(a.cascade.phaseUnwrappedRad[k + 1] - a.cascade.phaseUnwrappedRad[k - 1]) / dw;
        // The tolerance is absolute for slopes up to 1 sample and relative above: a slope of 50
        // allows 5e-4.
        EXPECT_NEAR(a.cascade.groupDelaySamples[k], slope, 1e-5 * std::max(1.0, std::abs(slope)));
        double sum = 0.0;
        double gain = 0.0;
        // Sections in series multiply their responses, so their decibels and their delays add up
        // to those of the cascade.
        for (const ResponseCurves& s : a.sections) {
            sum += s.groupDelaySamples[k];
            gain += s.gainDb[k];
        }
        EXPECT_NEAR(a.cascade.groupDelaySamples[k], sum, 1e-9);
        EXPECT_NEAR(a.cascade.gainDb[k], gain, 1e-9);
    }
}

TEST(FrequencyAnalysis, DeepCascadesNeitherUnderflowNorOverflow) {
    for (const double a0 : {1e-7, 1e7}) {
        SCOPED_TRACE(a0);
        // A full cascade of these gains multiplies to 1e-448 or 1e448, both outside the range of a
        // double. The gain must therefore be gathered without forming that product: 64 * 20 * -7 =
        // -8960 dB for 1e-7. A positive constant has a phase of exactly 0.
        const std::vector<Biquad> sections(Cascade::kMaxSections, Biquad{a0, 0.0, 0.0, 0.0, 0.0});
        const FrequencyAnalysis a = Analyse(sections, 8000.0, 16);
        for (std::size_t k = 0; k < a.hz.size(); ++k) {
            EXPECT_NEAR(a.cascade.gainDb[k], 64.0 * 20.0 * std::log10(a0), 1e-9);
            EXPECT_EQ(a.cascade.phaseRad[k], 0.0);
        }
    }
}

TEST(FrequencyAnalysis, GridsRunFromTheirLowBoundToHalfTheSamplingFrequency) {
    for (const double fs : {1.0, 3.0, 44100.0, 96000.0, 11025.5}) {
        SCOPED_TRACE(fs);
        const std::vector<double> lin = AnalysisGridHz(fs, 2048, FrequencyScale::Linear);
        ASSERT_EQ(lin.size(), 2048u);
        EXPECT_EQ(lin.front(), 0.0);
        // Exact equality, here and for the log grid: the last point must be fs/2 itself and not a
        // sum of rounded steps.
        EXPECT_EQ(lin.back(), fs / 2.0);
        EXPECT_NEAR(lin[1] - lin[0], fs / 2.0 / 2047.0, 1e-12 * fs);
        const std::vector<double> log = AnalysisGridHz(fs, 2048, FrequencyScale::Log);
        // kLogDecades serves as the ratio of the highest to the lowest frequency, not as a count
        // of decades. A log grid cannot hold 0, so it starts at fs/2 divided by that ratio.
        EXPECT_NEAR(log.front(), fs / 2.0 / kLogDecades, 1e-15 * fs);
        EXPECT_EQ(log.back(), fs / 2.0);
        for (std::size_t k = 1; k < log.size(); ++k) {
            // Neighbours on the log grid have a constant quotient; the 2047 steps together span
            // the whole ratio.
            EXPECT_NEAR(log[k] / log[k - 1], std::pow(kLogDecades, 1.0 / 2047.0), 1e-12);
        }
    }
    // Two points are the smallest grid accepted, and they are just its ends.
    const std::vector<double> two = AnalysisGridHz(10.0, 2, FrequencyScale::Linear);
    EXPECT_EQ(two, (std::vector<double>{0.0, 5.0}));
}

TEST(FrequencyAnalysis, RefusesWhatItCannotCompute) {
    struct Bad {
        const char* name;
        FrequencyAnalysisOptions options;
        std::size_t sections;
    };
    // The last case stays at the point limit itself, but curves for 8 sections multiply the number
    // of values, and that total is refused.
    const Bad cases[] = {
        {"fs 0", {0.0, 16, FrequencyScale::Linear, false}, 1},
        {"fs negative", {-44100.0, 16, FrequencyScale::Linear, false}, 1},
        {"fs NaN", {std::nan(""), 16, FrequencyScale::Linear, false}, 1},
        {"fs infinite", {kInf, 16, FrequencyScale::Log, false}, 1},
        {"one point", {44100.0, 1, FrequencyScale::Linear, false}, 1},
        {"no point", {44100.0, 0, FrequencyScale::Linear, false}, 1},
        {"too many points", {44100.0, kMaxAnalysisPoints + 1, FrequencyScale::Log, false}, 1},
        {"too many section values", {44100.0, kMaxAnalysisPoints, FrequencyScale::Linear, true}, 8},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        const Cascade cascade(std::vector<Biquad>(c.sections, Biquad::PassThrough()));
        const FrequencyAnalysisResult r = AnalyseFrequency(cascade, c.options);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.empty());
        // AnalysisGridHz is not told about perSection, so it may still return a grid for the case
        // refused on section values alone; for the others it must return none.
        EXPECT_TRUE(AnalysisGridHz(c.options.fs, c.options.points, c.options.scale).empty() ||
                    c.options.perSection);
    }
}

TEST(FrequencyAnalysis, NonFiniteCoefficientsGiveNaNNotATrap) {
    // NaN coefficients are not grounds for refusal: Analyse expects ok, and the NaN has to reach
    // the curves instead.
    const FrequencyAnalysis a = Analyse({Biquad{std::nan(""), 0.0, 0.0, 0.0, 0.0}}, 100.0, 8);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(std::isnan(a.cascade.gainDb[k]));
        EXPECT_TRUE(std::isnan(a.cascade.phaseRad[k]));
    }
}

// numpy.unwrap's results for these inputs (numpy 1.24), NaN passed over.
TEST(FrequencyAnalysis, UnwrapsAsNumpyDoes) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<double> in, out;
    };
    // A step larger than pi in size shifts that value and those after it by a turn. In "back and
    // forth", 3 to -3 is a step of -6, so 2 pi is added; -3 to 0.5 is +3.5, which takes it away
    // again; 0.5 to -3.1 is -3.6 and adds it once more. After a NaN the step is measured from the
    // last real value.
    const Case cases[] = {
        {"empty", {}, {}},
        {"one value", {2.5}, {2.5}},
        {"a jump down", {0.0, 3.0, -3.0}, {0.0, 3.0, -3.0 + 2.0 * kPi}},
        {"a jump up", {0.0, -3.0, 3.0}, {0.0, -3.0, 3.0 - 2.0 * kPi}},
        {"a step of exactly +pi is kept", {0.0, kPi}, {0.0, kPi}},
        {"a step of exactly -pi is kept", {0.0, -kPi}, {0.0, -kPi}},
        {"back and forth", {3.0, -3.0, 0.5, -3.1}, {3.0, -3.0 + 2 * kPi, 0.5, -3.1 + 2 * kPi}},
        {"NaN passed over", {0.0, nan, 3.0, -3.0}, {0.0, nan, 3.0, -3.0 + 2.0 * kPi}},
        {"NaN first", {nan, 3.0, -3.0}, {nan, 3.0, -3.0 + 2.0 * kPi}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = UnwrapPhase(c.in);
        // Fatal, because the loop below indexes both vectors by the same k.
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (std::isnan(c.out[k])) {
                EXPECT_TRUE(std::isnan(got[k]));
            } else {
                EXPECT_NEAR(got[k], c.out[k], 1e-15);
            }
        }
    }
}

} // namespace
} // namespace kestrin

namespace kestrin {
namespace {

// The points shared among threads are the very bits one thread computes, per section too,
// for grids that split evenly and unevenly, with a zero on the circle and a NaN section.
TEST(FrequencyAnalysis, ThreadsGiveTheBitsOfOneThread) {
    const std::vector<Biquad> sections = {
        {0.2, 0.4, 0.2, -0.5, 0.3},
        {1.0, 0.0, 1.0, 0.1, 0.81}, // zeros at +-j: a -inf point on an even linear grid
        {0.9, -1.7, 0.85, -1.6, 0.7},
    };
    // Comparing the bytes as integers lets equal NaNs match and tells -0.0 from 0.0, which
    // comparing doubles would not do.
    const auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(double));
        return b;
    };
    const auto same = [&](const ResponseCurves& a, const ResponseCurves& b) {
        EXPECT_EQ(bits(a.gainDb), bits(b.gainDb));
        EXPECT_EQ(bits(a.phaseRad), bits(b.phaseRad));
        EXPECT_EQ(bits(a.phaseUnwrappedRad), bits(b.phaseUnwrappedRad));
        EXPECT_EQ(bits(a.groupDelaySamples), bits(b.groupDelaySamples));
        EXPECT_EQ(bits(a.groupDelaySeconds), bits(b.groupDelaySeconds));
    };
    // Three points are fewer than 5 or 8 threads, so some threads can have no work. 40001 does not
    // divide evenly among 2, 5 or 8 threads; 65536 does among 2 and 8. The odd counts place a
    // linear point exactly on fs/4, where the second section has its zero.
    for (const std::size_t points : {std::size_t{3}, std::size_t{40001}, std::size_t{65536}}) {
        for (const FrequencyScale scale : {FrequencyScale::Linear, FrequencyScale::Log}) {
            for (const unsigned threads : {2U, 5U, 8U}) {
                SCOPED_TRACE(testing::Message() << points << " points, " << threads << " threads");
                FrequencyAnalysisOptions o{48000.0, points, scale, true};
                // The reference run leaves threads at its default; the second run changes nothing
                // else.
                const FrequencyAnalysisResult one = AnalyseFrequency(Cascade(sections), o);
                o.threads = threads;
                const FrequencyAnalysisResult many = AnalyseFrequency(Cascade(sections), o);
                ASSERT_TRUE(one.ok && many.ok);
                EXPECT_EQ(bits(one.analysis.hz), bits(many.analysis.hz));
                same(one.analysis.cascade, many.analysis.cascade);
                ASSERT_EQ(many.analysis.sections.size(), sections.size());
                for (std::size_t s = 0; s < sections.size(); ++s) {
                    same(one.analysis.sections[s], many.analysis.sections[s]);
                }
            }
        }
    }
}

} // namespace
} // namespace kestrin

namespace kestrin {
namespace {

// A part of the grid: its points are the whole grid's bits, the others NaN, the grid whole.
TEST(FrequencyAnalysis, APartOfTheGridIsThatPartOfTheWhole) {
    const std::vector<Biquad> sections = {{0.2, 0.4, 0.2, -0.5, 0.3}, {0.9, -1.7, 0.85, -1.6, 0.7}};
    FrequencyAnalysisOptions o{44100.0, 50000, FrequencyScale::Log, true};
    // The reference is taken before first and last are set, so it covers the whole grid.
    const FrequencyAnalysisResult whole = AnalyseFrequency(Cascade(sections), o);
    for (const unsigned threads : {1U, 4U}) {
        // The ranges are half open: {0, 10} computes points 0 to 9. They cover the start, the
        // middle, the end and an empty range, which must succeed with nothing but NaN in its
        // curves.
        for (const std::pair<std::size_t, std::size_t>& range :
             {std::pair<std::size_t, std::size_t>{0, 10},
              {12345, 40000},
              {49990, 50000},
              {100, 100}}) {
            const std::size_t first = range.first;
            const std::size_t last = range.second;
            SCOPED_TRACE(testing::Message() << first << ".." << last << ", " << threads);
            o.threads = threads;
            o.first = first;
            o.last = last;
            const FrequencyAnalysisResult part = AnalyseFrequency(Cascade(sections), o);
            ASSERT_TRUE(part.ok);
            ASSERT_EQ(part.analysis.hz, whole.analysis.hz);
            // A fatal assertion inside a lambda leaves only the lambda, so the remaining curves
            // and ranges are still checked.
            const auto check = [&](const ResponseCurves& p, const ResponseCurves& w) {
                ASSERT_EQ(p.gainDb.size(), w.gainDb.size());
                for (std::size_t k = 0; k < w.gainDb.size(); ++k) {
                    // The unwrapped phase is not compared inside the range. Unwrapping starts at
                    // the first value that is not NaN, so a part may lie whole turns away from the
                    // same points of the whole.
                    if (k >= first && k < last) {
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(p.gainDb[k]),
                                  std::bit_cast<std::uint64_t>(w.gainDb[k]))
                            << k;
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(p.phaseRad[k]),
                                  std::bit_cast<std::uint64_t>(w.phaseRad[k]))
                            << k;
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(p.groupDelaySamples[k]),
                                  std::bit_cast<std::uint64_t>(w.groupDelaySamples[k]))
                            << k;
                    } else {
                        ASSERT_TRUE(std::isnan(p.gainDb[k]) && std::isnan(p.phaseRad[k]) &&
                                    std::isnan(p.groupDelaySamples[k]) &&
                                    std::isnan(p.phaseUnwrappedRad[k]))
                            << k;
                    }
                }
            };
            check(part.analysis.cascade, whole.analysis.cascade);
            for (std::size_t s = 0; s < sections.size(); ++s) {
                check(part.analysis.sections[s], whole.analysis.sections[s]);
            }
        }
    }
}

} // namespace
} // namespace kestrin
