/*
 * Checks the gain and phase that CAnalysisState computes from its stages into arrays of its own.
 * SetStages fills the state, ComputeResponse writes the curves, and the tests read them by point
 * index. Besides known values they pin down how stages combine, what overflow and zero numerators
 * produce, and how far into the arrays the method writes.
 */
#include "AnalysisState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrin {
namespace {

// The count is set last, from the number of stages written, so ComputeResponse takes exactly the
// listed ones. Stages past the list keep what they held, and the list must fit the state's stages.
void SetStages(CAnalysisState& s, std::initializer_list<Biquad> stages) {
    int i = 0;
    for (const Biquad& b : stages) {
        SetStageAt(s, i, b);
        ++i;
    }
    s.m_nStages = i;
}

// The points lie about one degree apart, beginning near 0.001 rad and not at 0: a two-sample delay
// has phase -2w, and -0.002 at point 0 gives w = 0.001. At point 45, -2w is about -1.5728, just
// below -pi/2, so it is folded by pi to 1.5688.
struct Golden {
    const char* name;
    Biquad stage;
    int point;
    double gainDb;
    double phaseRad;
};

// Values to six decimals, so the tolerance is half a unit in the sixth place.
const Golden kGolden[] = {
    {"one pole, point 0", {1, 0, 0, -0.5, 0}, 0, 6.020591, -0.001000},
    {"one pole, point 90", {1, 0, 0, -0.5, 0}, 90, -0.972568, -0.463448},
    {"two-sample delay, point 0", {0, 0, 1, 0, 0}, 0, 0.0, -0.002000},
    {"two-sample delay, point 45 (folded)", {0, 0, 1, 0, 0}, 45, 0.0, 1.568798},
    {"two-sample delay, point 57 (folded)", {0, 0, 1, 0, 0}, 57, 0.0, 1.149919},
    {"zero near pi, point 180", {1, 1, 0, 0, 0}, 180, -60.023080, std::nan("")},
};

TEST(FrequencyResponse, MatchesTheKnownValues) {
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        CAnalysisState s;
        SetStages(s, {g.stage});
        s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
        EXPECT_NEAR(s.m_gainDb[g.point], g.gainDb, 5e-7);
        // A NaN in the table means that the phase is not compared, unlike in the specials below,
        // where NaN is the expected result.
        if (!std::isnan(g.phaseRad)) {
            EXPECT_NEAR(s.m_phaseRad[g.point], g.phaseRad, 5e-7);
        }
    }
}

TEST(FrequencyResponse, TwoSampleDelayIsFlatEverywhere) {
    CAnalysisState s;
    SetStages(s, {{0, 0, 1, 0, 0}});
    s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
    for (int j = 0; j < kResponsePoints; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(s.m_gainDb[j], 0.0, 1e-12);
        // The phase of a stage comes from an arctangent of a quotient, so it stays within a half
        // turn centred on 0 rather than a full one.
        EXPECT_GT(s.m_phaseRad[j], -M_PI / 2);
        EXPECT_LT(s.m_phaseRad[j], M_PI / 2);
    }
}

TEST(FrequencyResponse, NoStageAndPassThroughAreExactlyFlat) {
    for (const int stages : {0, 1, 8}) {
        SCOPED_TRACE(stages);
        CAnalysisState s; // every stage starts as pass-through
        s.m_nStages = stages;
        // The marker 99 differs from the expected 0, so it shows both points left unwritten on the
        // grid and points written beyond it.
        for (double& v : s.m_gainDb) {
            v = 99.0;
        }
        s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
        for (int j = 0; j < kResponsePoints; ++j) {
            ASSERT_EQ(s.m_gainDb[j], 0.0) << j;
            ASSERT_EQ(s.m_phaseRad[j], 0.0) << j;
        }
        // Points beyond the grid are never written.
        EXPECT_EQ(s.m_gainDb[kResponsePoints], 99.0);
        EXPECT_EQ(s.m_gainDb[kResponseCapacity - 1], 99.0);
    }
}

TEST(FrequencyResponse, TwoIdenticalStagesGiveExactlyTwice) {
    const Biquad b{0.0034541568, 0.0069083136, 0.0034541568, -1.1237429217, 0.3346859144};
    CAnalysisState one;
    SetStages(one, {b});
    one.ComputeResponse(one.m_gainDb, one.m_phaseRad);
    CAnalysisState two;
    SetStages(two, {b, b});
    two.ComputeResponse(two.m_gainDb, two.m_phaseRad);
    for (int j = 0; j < kResponsePoints; ++j) {
        // Exact equality holds because stages are added one by one in decibels and radians, and x
        // + x is exactly 2x in binary. The summed phase is not folded again, so a cascade may go
        // beyond pi/2.
        ASSERT_EQ(two.m_gainDb[j], 2.0 * one.m_gainDb[j]) << j;
        ASSERT_EQ(two.m_phaseRad[j], 2.0 * one.m_phaseRad[j]) << j;
    }
}

TEST(FrequencyResponse, SpecialsComeOutAsInfinitiesAndNaN) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Special {
        const char* name;
        std::initializer_list<Biquad> stages;
        double gain; // NaN means: expect NaN
    };
    // Squaring 1e200 overflows to infinity, which gives +inf dB in the numerator and -inf in the
    // denominator. Infinities of both signs, within a stage or across two, add up to NaN.
    const Special cases[] = {
        {"zero numerator", {{0, 0, 0, 0.5, 0.2}}, -kInf},
        {"numerator overflows", {{1e200, 0, 0, 0, 0}}, kInf},
        {"denominator overflows", {{1, 0, 0, 1e200, 0}}, -kInf},
        {"both overflow", {{1e200, 0, 0, 1e200, 0}}, std::nan("")},
        {"later stage cannot repair", {{0, 0, 0, 0, 0}, {1e200, 0, 0, 0, 0}}, std::nan("")},
    };
    for (const Special& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        SetStages(s, c.stages);
        s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
        // These inputs give the same special value at any frequency, so a few points spread over
        // the grid are enough.
        for (const int j : {0, 90, 179, 359}) {
            if (std::isnan(c.gain)) {
                EXPECT_TRUE(std::isnan(s.m_gainDb[j])) << j << ": " << s.m_gainDb[j];
            } else {
                EXPECT_EQ(s.m_gainDb[j], c.gain) << j;
            }
        }
    }
    // A zero numerator has no phase: 0/0 in the arctangent.
    CAnalysisState s;
    SetStages(s, {{0, 0, 0, 0, 0}});
    s.ComputeResponse(s.m_gainDb, s.m_phaseRad);
    EXPECT_TRUE(std::isnan(s.m_phaseRad[10]));
}

} // namespace
} // namespace kestrin
