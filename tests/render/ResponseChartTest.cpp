/*
 * Checks the frequency response chart by drawing it on a recording surface and comparing the
 * recorded lines and texts with exact coordinates. A test fills the gain and phase arrays, sets
 * the scales in a CAnalysisState, draws, and then picks each curve out by its colour. The tables
 * kLevels, kScales and kAxes hold the cases for the response values, the gain scale and the
 * frequency axis, including infinities, NaN and zero divisors. Vectors are compared whole, so the
 * order in which the chart draws is part of what is checked.
 */
#include "ResponseChart.h"
#include "ChartTestSupport.h"
#include "FormatLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrin {
namespace {

using test::ExpectPenDiscipline;
using test::LinesIn;
using test::TextAt;

// The origin is the upper left corner of the plot area, which spans 360 units to the right and 240
// downward. Expected positions are written relative to it, so labels and legends outside the plot
// have offsets such as kY0 - 40.
constexpr int kX0 = 100;
constexpr int kY0 = 60;
// Red is the gain curve and green the phase curve. Each colour also has one legend line, so colour
// alone does not isolate a curve.
constexpr ColorRef kRed = Rgb(255, 0, 0);
constexpr ColorRef kGreen = Rgb(0, 255, 0);
constexpr double kInf = std::numeric_limits<double>::infinity();

// Exactly the 180 points the chart may read, so that a read past them is a heap overflow
// under the address sanitizer.
struct Response {
    // The vector is built with parentheses because braces around the two values would make a
    // vector of two elements instead.
    std::vector<double> gain = std::vector<double>(kResponsePointsDrawn, 0.0);
    std::vector<double> phase = std::vector<double>(kResponsePointsDrawn, 0.0);
};

// The curves come from r, the gain scale and the frequency axis from state, so a test can vary one
// and leave the other at its defaults.
CRecordingSurface Draw(const Response& r, const CAnalysisState& state) {
    CRecordingSurface dc;
    DrawResponse(dc, kX0, kY0, r.gain, r.phase, state);
    return dc;
}

// The curve of one colour, without its legend line (which lies above the plot area).
std::vector<RecordedLine> Curve(const CRecordingSurface& dc, ColorRef colour) {
    std::vector<RecordedLine> out;
    for (const RecordedLine& l : LinesIn(dc, colour, PS_SOLID)) {
        // Curve points are clamped between kY0 and kY0 + 240, so no curve segment can start at kY0
        // - 30 and this test drops nothing but the legend.
        if (l.y1 != kY0 - 30) {
            out.push_back(l);
        }
    }
    return out;
}

// With the defaults the step is 2 units per point. 180 points make 179 segments, and the last ends
// at 179 * 2 = 358, two units short of the right edge.
TEST(ResponseChart, FlatResponseWithDefaultSettings) {
    const CAnalysisState state;
    const CRecordingSurface dc = Draw(Response{}, state);

    for (const auto& [colour, y] : {std::pair{kRed, kY0 + 40}, std::pair{kGreen, kY0 + 140}}) {
        SCOPED_TRACE(colour);
        const std::vector<RecordedLine> curve = Curve(dc, colour);
        ASSERT_EQ(curve.size(), 179u);
        for (int s = 0; s < 179; ++s) {
            EXPECT_EQ(curve[s],
                      (RecordedLine{kX0 + 2 * s, y, kX0 + 2 * s + 2, y, PS_SOLID, colour}))
                << s;
        }
        EXPECT_EQ(curve.back().x2, kX0 + 358);
    }

    // Order and padding count here as well as position. The frequency labels are 0, half of fMax
    // and fMax, so 11025 / 2 gives 5512.500, right-aligned in ten characters.
    const std::vector<RecordedText> want = {
        {kX0 + 350, kY0 - 28, "Phase [rad]"}, {kX0 + 370, kY0 + 52, "  pi "},
        {kX0 + 370, kY0 + 92, " pi/2"},       {kX0 + 370, kY0 + 132, "   0 "},
        {kX0 + 370, kY0 + 172, "-pi/2"},      {kX0 + 370, kY0 + 212, " -pi "},
        {kX0 - 50, kY0 + 250, "     0.000"},  {kX0 + 140, kY0 + 250, "  5512.500"},
        {kX0 + 320, kY0 + 250, " 11025.000"}, {kX0 + 400, kY0 + 250, "[Hz]"},
        {kX0 + 200, kY0 - 40, "Phase"},       {kX0 - 50, kY0 - 28, "Gain [dB]"},
        {kX0 - 50, kY0 - 8, " 20.0"},         {kX0 - 30, kY0 + 32, " 0"},
        {kX0 - 60, kY0 + 132, "-50.0"},       {kX0 - 60, kY0 + 225, "-100.0"},
        {kX0 + 100, kY0 - 40, "Gain"},
    };
    EXPECT_EQ(dc.Texts(), want);
}

TEST(ResponseChart, GridReferenceLinesFrameAndLegends) {
    const CRecordingSurface dc = Draw(Response{}, CAnalysisState{});
    std::vector<RecordedLine> grid;
    // Thirteen horizontals 20 units apart, then eleven verticals 36 apart, cover the 240 by 360
    // units. At the default 2 units per dB one horizontal step is 10 dB.
    for (int k = 0; k <= 12; ++k) {
        grid.push_back({kX0, kY0 + 20 * k, kX0 + 360, kY0 + 20 * k, PS_DOT, Rgb(100, 100, 100)});
    }
    for (int k = 0; k <= 10; ++k) {
        grid.push_back({kX0 + 36 * k, kY0, kX0 + 36 * k, kY0 + 240, PS_DOT, Rgb(100, 100, 100)});
    }
    EXPECT_EQ(LinesIn(dc, Rgb(100, 100, 100), PS_DOT), grid);

    // The darker pair marks the gain offset, 0 dB by default, 40 units down, and the middle of the
    // frequency axis at 360 / 2 = 180.
    const std::vector<RecordedLine> reference = {
        {kX0, kY0 + 40, kX0 + 360, kY0 + 40, PS_DOT, Rgb(50, 50, 50)},
        {kX0 + 180, kY0, kX0 + 180, kY0 + 240, PS_DOT, Rgb(50, 50, 50)},
    };
    EXPECT_EQ(LinesIn(dc, Rgb(50, 50, 50), PS_DOT), reference);

    // The frame is drawn in the pen that was current when the chart began.
    const std::vector<RecordedLine> frame = {
        {kX0, kY0, kX0 + 360, kY0, PS_SOLID, Rgb(0, 0, 0)},
        {kX0, kY0 + 240, kX0 + 360, kY0 + 240, PS_SOLID, Rgb(0, 0, 0)},
        {kX0, kY0, kX0, kY0 + 240, PS_SOLID, Rgb(0, 0, 0)},
        {kX0 + 360, kY0, kX0 + 360, kY0 + 240, PS_SOLID, Rgb(0, 0, 0)},
    };
    EXPECT_EQ(LinesIn(dc, Rgb(0, 0, 0), PS_SOLID), frame);

    const std::vector<RecordedLine> green = LinesIn(dc, kGreen, PS_SOLID);
    const std::vector<RecordedLine> red = LinesIn(dc, kRed, PS_SOLID);
    // The legend line is the last one in its colour, recorded after the curve's segments, so
    // back() finds it.
    EXPECT_EQ(green.back(),
              (RecordedLine{kX0 + 250, kY0 - 30, kX0 + 270, kY0 - 30, PS_SOLID, kGreen}));
    EXPECT_EQ(red.back(), (RecordedLine{kX0 + 140, kY0 - 30, kX0 + 160, kY0 - 30, PS_SOLID, kRed}));

    // Every line is a move to its start followed by a line to its end.
    const std::vector<SurfaceCall>& calls = dc.Calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == SurfaceOp::LineTo) {
            // Ends the test before calls[i - 1] could index below zero, should the very first call
            // be a LineTo.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(calls[i - 1].op, SurfaceOp::MoveTo) << i;
        }
    }

    ExpectPenDiscipline(dc, {Rgb(100, 100, 100), Rgb(50, 50, 50), kGreen, kRed},
                        {PS_DOT, PS_DOT, PS_SOLID, PS_SOLID});
}

// One constant response and the heights at which both curves must run. The name goes into the
// trace, so a failure tells which row it came from.
struct Level {
    const char* name;
    double gainDb;
    double phaseRad;
    int gainY;  // expected y of the gain curve
    int phaseY; // expected y of the phase curve
};

// Constant responses and where their curves lie (default settings: 2 units per dB,
// 25.5 units per rad, truncation toward zero, then the clamps).
const Level kLevels[] = {
    {"flat", 0.0, 0.0, kY0 + 40, kY0 + 140},
    {"phase pi lands on its grid line", 0.0, M_PI, kY0 + 40, kY0 + 60},
    {"phase -pi: -80.11 truncates to -80", 0.0, -M_PI, kY0 + 40, kY0 + 220},
    {"phase pi/2", 0.0, M_PI / 2, kY0 + 40, kY0 + 100},
    {"+30 dB clamps to the top edge", 30.0, 0.0, kY0, kY0 + 140},
    {"-10.7 dB: -21.4 units truncate to -21", -10.7, 0.0, kY0 + 61, kY0 + 140},
    {"-100 dB on the bottom edge", -100.0, 0.0, kY0 + 240, kY0 + 140},
    {"-500 dB clamps to the bottom edge", -500.0, 0.0, kY0 + 240, kY0 + 140},
    {"+inf at the upper clamps", kInf, kInf, kY0, kY0},
    {"-inf at the lower clamps", -kInf, -kInf, kY0 + 240, kY0 + 240},
    {"NaN at the lower clamps", std::nan(""), std::nan(""), kY0 + 240, kY0 + 240},
    {"phase beyond the upper clamp", 0.0, 10.0, kY0 + 40, kY0},
};

// Gain is drawn at kY0 + 40 less 2 units per dB, phase at kY0 + 140 less 25.5 units per rad. A
// phase of 10 rad gives 140 - 255 = -115 and is held at kY0. Converting an infinity or NaN to int
// is undefined in C++, so those rows need the clamps to act before such a conversion.
TEST(ResponseChart, CurvesAreScaledTruncatedAndClamped) {
    for (const Level& c : kLevels) {
        SCOPED_TRACE(c.name);
        Response r;
        r.gain.assign(kResponsePointsDrawn, c.gainDb);
        r.phase.assign(kResponsePointsDrawn, c.phaseRad);
        const CRecordingSurface dc = Draw(r, CAnalysisState{});
        const std::vector<RecordedLine> gain = Curve(dc, kRed);
        const std::vector<RecordedLine> phase = Curve(dc, kGreen);
        ASSERT_EQ(gain.size(), 179u);
        ASSERT_EQ(phase.size(), 179u);
        for (int s = 0; s < 179; ++s) {
            ASSERT_EQ(gain[s].y1, c.gainY) << s;
            ASSERT_EQ(gain[s].y2, c.gainY) << s;
            ASSERT_EQ(phase[s].y1, c.phaseY) << s;
            ASSERT_EQ(phase[s].y2, c.phaseY) << s;
        }
    }
}

TEST(ResponseChart, EachSegmentJoinsNeighbouringPoints) {
    Response r;
    for (int s = 0; s < kResponsePointsDrawn; ++s) {
        // The last point lies at 40 + 179 = 219, still inside the 240 units of the plot, so no
        // clamp can hide a wrong point.
        r.gain[s] = -0.5 * s; // -1 unit per point
        r.phase[s] = s % 2 == 0 ? 1.0 : -1.0;
    }
    const CRecordingSurface dc = Draw(r, CAnalysisState{});
    const std::vector<RecordedLine> gain = Curve(dc, kRed);
    const std::vector<RecordedLine> phase = Curve(dc, kGreen);
    ASSERT_EQ(gain.size(), 179u);
    for (int s = 0; s < 179; ++s) {
        EXPECT_EQ(gain[s], (RecordedLine{kX0 + 2 * s, kY0 + 40 + s, kX0 + 2 * s + 2,
                                         kY0 + 40 + s + 1, PS_SOLID, kRed}));
        // Truncation is toward zero on both sides of the 0 rad line. Rounding down would put the
        // lower points at 26 instead of 25.
        const int up = kY0 + 140 - 25, down = kY0 + 140 + 25; // 25.5 truncates to 25
        EXPECT_EQ(phase[s].y1, s % 2 == 0 ? up : down);
        EXPECT_EQ(phase[s].y2, s % 2 == 0 ? down : up);
    }
}

// Of the 240 units 40 lie above the offset line and 200 below it, so the labels are offset + range
// / 5, offset - range / 2 and offset - range. Range 100 with offset 10 gives 30, -40 and -90.
struct Scale {
    const char* name;
    double range;
    double offset;
    const char* top;
    const char* zero; // nullptr: no " 0" label
    const char* middle;
    const char* bottom;
    double gainDb; // a constant gain and the y where the chart must draw it
    int gainY;
};

// One dB takes 200 / range units: range 50 gives 4, so -10 dB lies 40 units below the offset line,
// at kY0 + 80. A negative range changes the sign, so +10 dB is drawn below the line.
const Scale kScales[] = {
    {"defaults", 100.0, 0.0, " 20.0", " 0", "-50.0", "-100.0", -50.0, kY0 + 140},
    {"offset 10", 100.0, 10.0, " 30.0", nullptr, "-40.0", "-90.0", 0.0, kY0 + 60},
    {"range 50: 4 units per dB", 50.0, 0.0, " 10.0", " 0", "-25.0", "-50.0", -10.0, kY0 + 80},
    {"negative offset", 100.0, -20.0, "  0.0", nullptr, "-70.0", "-120.0", -20.0, kY0 + 40},
    {"range 0: the offset itself is NaN, drawn at the bottom", 0.0, 0.0, "  0.0", " 0", "  0.0",
     "  0.0", 0.0, kY0 + 240},
    {"range 0: above the offset is +inf, at the top", 0.0, 0.0, "  0.0", " 0", "  0.0", "  0.0",
     1.0, kY0},
    {"negative range turns the scale over", -100.0, 0.0, "-20.0", " 0", " 50.0", "100.0", 10.0,
     kY0 + 60},
};

TEST(ResponseChart, GainLabelsFollowRangeAndOffset) {
    for (const Scale& c : kScales) {
        SCOPED_TRACE(c.name);
        CAnalysisState state;
        state.m_gainRange = c.range;
        state.m_gainOffset = c.offset;
        Response r;
        r.gain.assign(kResponsePointsDrawn, c.gainDb);
        const CRecordingSurface dc = Draw(r, state);
        EXPECT_EQ(TextAt(dc, kX0 - 50, kY0 - 8), c.top);
        EXPECT_EQ(TextAt(dc, kX0 - 30, kY0 + 32), c.zero ? c.zero : "<none>");
        EXPECT_EQ(TextAt(dc, kX0 - 60, kY0 + 132), c.middle);
        EXPECT_EQ(TextAt(dc, kX0 - 60, kY0 + 225), c.bottom);
        const std::vector<RecordedLine> gain = Curve(dc, kRed);
        ASSERT_EQ(gain.size(), 179u);
        EXPECT_EQ(gain.front().y1, c.gainY);
        EXPECT_EQ(gain.back().y2, c.gainY);
    }
}

// The step between points is fs / fMax units, so the usual fMax of half fs gives 2. Both curves
// share the step and must therefore keep the same segments.
struct Axis {
    const char* name;
    double fs;
    double fMax;
    std::size_t segments; // per curve
    int lastX;            // end of the last segment, relative to x0
};

// With step 2.5, segment 142 ends at 143 * 2.5 = 357.5, cut to 357, while segment 143 would end at
// 360 and is dropped, which leaves 143. With step 1.5 the last end is 179 * 1.5 = 268.5, cut to
// 268.
const Axis kAxes[] = {
    {"step 2", 22050.0, 11025.0, 179, 358},
    {"step 2 at 8000 Hz", 8000.0, 4000.0, 179, 358},
    {"step 2.5: segments reaching 360 are dropped", 22050.0, 8820.0, 143, 357},
    {"step 1.5: all segments, truncated", 22050.0, 14700.0, 179, 268},
    {"fs 0: the step is NaN, no segment", 0.0, 0.0, 0, 0},
    {"fs infinite: the step is NaN, no segment", kInf, kInf, 0, 0},
    {"fs of the smallest subnormal: fMax 0, the step infinite", 4.9406564584124654e-324, 0.0, 0, 0},
    {"a negative step draws leftwards", 22050.0, -11025.0, 179, -358},
    {"step -1e10: the ends lie beyond any coordinate", 1.0, -1e-10, 0, 0},
    {"step -inf: no end has a coordinate", 1e300, -1e-300, 0, 0},
};

TEST(ResponseChart, TheStepAndThe360Rule) {
    for (const Axis& c : kAxes) {
        SCOPED_TRACE(c.name);
        CAnalysisState state;
        state.m_fs = c.fs;
        state.m_fMax = c.fMax;
        const CRecordingSurface dc = Draw(Response{}, state);
        for (const ColorRef colour : {kRed, kGreen}) {
            const std::vector<RecordedLine> curve = Curve(dc, colour);
            ASSERT_EQ(curve.size(), c.segments);
            // The rows without segments have no last end to compare, and back() on an empty vector
            // is undefined.
            if (!curve.empty()) {
                EXPECT_EQ(curve.back().x2, kX0 + c.lastX);
            }
        }
        // Grid, frame, labels and legends are drawn whatever the step.
        EXPECT_EQ(dc.Texts().size(), 17u);
        EXPECT_EQ(LinesIn(dc, Rgb(100, 100, 100), PS_DOT).size(), 24u);
        EXPECT_EQ(LinesIn(dc, Rgb(0, 0, 0), PS_SOLID).size(), 4u);
    }
}

// The width of ten is a minimum and not a limit: 5e10 takes 15 characters and must not be cut.
TEST(ResponseChart, FrequencyLabelsAreDrawnWholeHoweverWide) {
    struct Case {
        double fMax;
        const char* middle;
        const char* right;
    };
    const Case cases[] = {
        {11025.0, "  5512.500", " 11025.000"}, {4000.0, "  2000.000", "  4000.000"},
        {0.0, "     0.000", "     0.000"},     {kInf, "       inf", "       inf"},
        {-4000.0, " -2000.000", " -4000.000"}, {5e10, "25000000000.000", "50000000000.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fMax);
        CAnalysisState state;
        // Twice fMax keeps the step at 2 for ordinary values. For 0 and infinity the step is NaN
        // and no curve is drawn, yet the labels are still expected.
        state.m_fs = 2.0 * c.fMax;
        state.m_fMax = c.fMax;
        const CRecordingSurface dc = Draw(Response{}, state);
        EXPECT_EQ(TextAt(dc, kX0 - 50, kY0 + 250), "     0.000");
        EXPECT_EQ(TextAt(dc, kX0 + 140, kY0 + 250), c.middle);
        EXPECT_EQ(TextAt(dc, kX0 + 320, kY0 + 250), c.right);
    }
    CAnalysisState state;
    state.m_fs = 2e300;
    state.m_fMax = 1e300;
    const CRecordingSurface dc = Draw(Response{}, state);
    EXPECT_EQ(TextAt(dc, kX0 + 320, kY0 + 250), FormatLabel("%10.3f", 1e300));
    // 1e300 has 301 digits before the point; the point and three decimals add 4.
    EXPECT_EQ(TextAt(dc, kX0 + 320, kY0 + 250).size(), 301u + 4u);
}

TEST(ResponseChart, OnlyTheFirst180PointsAreRead) {
    // Points beyond 179 would be drawn far off the chart if they were read.
    CAnalysisState state;
    for (int j = kResponsePointsDrawn; j < kResponseCapacity; ++j) {
        state.m_gainDb[j] = 1e9;
        state.m_phaseRad[j] = 1e9;
    }
    // Zeros put the points that may be read on the 0 dB line, kY0 + 40, where every red segment
    // must end.
    for (int j = 0; j < kResponsePointsDrawn; ++j) {
        state.m_gainDb[j] = 0.0;
        state.m_phaseRad[j] = 0.0;
    }
    CRecordingSurface dc;
    // These arrays go on past 180 entries, so the chart's own count, and not the array length, has
    // to end the reading.
    DrawResponse(dc, kX0, kY0, state.m_gainDb, state.m_phaseRad, state);
    for (const RecordedLine& l : Curve(dc, kRed)) {
        ASSERT_EQ(l.y2, kY0 + 40);
    }
}

} // namespace
} // namespace kestrin
