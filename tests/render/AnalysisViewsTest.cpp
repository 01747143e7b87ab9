// The analysis views' charts against the recording surface: they fill the rectangle they are
// handed and stay inside it at any size and zoom, their scales follow the values, long
// responses cost a paint of the width, and the unit circle stays smooth when zoomed on z = 1.

#include "AnalysisPlot.h"
#include "ChartTestSupport.h"
#include "FrequencyView.h"
#include "PoleZeroChart.h"
#include "PoleZeroView.h"
#include "TimeResponseView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kestrin {
namespace {

using test::LinesIn;

// All four edges count as inside, so a point exactly on Right() or Bottom() passes. Curves limited
// to a panel end on those edges.
bool Inside(const PlotRect& r, int x, int y) {
    return x >= r.x && x <= r.Right() && y >= r.y && y <= r.Bottom();
}

// The ASSERT ends this helper at the first stray line, so a bad paint gives one message instead of
// thousands. It does not end the calling test, whose later checks still run.
void ExpectLinesInside(const CRecordingSurface& dc, const PlotRect& r) {
    for (const RecordedLine& l : dc.Lines()) {
        ASSERT_TRUE(Inside(r, l.x1, l.y1) && Inside(r, l.x2, l.y2))
            << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2;
    }
}

// A chart must leave the surface as it found it, with its own pens deleted and the stock pen
// selected again.
void ExpectPensReleased(const CRecordingSurface& dc) {
    EXPECT_EQ(dc.LivePens(), 0u);
    EXPECT_EQ(dc.SelectedPen(), CRecordingSurface::kStockPen);
}

// The whole string must match, so a label "10k" does not count as "10".
bool HasText(const CRecordingSurface& dc, const std::string& text) {
    for (const RecordedText& t : dc.Texts()) {
        if (t.text == text) {
            return true;
        }
    }
    return false;
}

// A one-pole-like response on a log grid: gain falls from +6 dB to -40 dB, phase turns
// through the whole circle, delay peaks in the middle.
struct Curves {
    std::vector<double> hz, gain, phase, delay;
    // The parameter t runs from 0 to 1 inclusive, which needs n of at least 2, since it divides by
    // n - 1.
    explicit Curves(bool log, double fs = 44100.0, std::size_t n = 2048) {
        const double nyq = fs / 2;
        for (std::size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / (n - 1);
            // A log axis cannot hold 0 Hz, so the log grid starts four decades below half the
            // rate: at 44100 it runs from 2.205 to 22050 Hz. The linear grid starts at 0.
            hz.push_back(log ? nyq / 1e4 * std::pow(1e4, t) : nyq * t);
            gain.push_back(6.0 - 46.0 * t);
            // The remainder folds the falling phase into -pi to pi, so the curve jumps once, near
            // t = 0.52; at t = 1, -6 becomes about 0.28.
            phase.push_back(std::remainder(-6.0 * t, 2 * std::numbers::pi));
            delay.push_back(3.0 + 2.0 * std::sin(std::numbers::pi * t));
        }
    }
    // This rate is separate from the constructor's, so a set of curves built at another rate must
    // be given the same rate here.
    FrequencyViewData Data(double fs = 44100.0) const {
        FrequencyViewData d;
        d.fs = fs;
        d.hz = hz;
        d.cascade = {gain, phase, delay};
        return d;
    }
};

class FrequencyViewSize : public ::testing::TestWithParam<PlotRect> {};

// Runs once for each rectangle in the list below, on a linear and a log axis. The axis spans the
// full grid, so the whole curve is in view.
TEST_P(FrequencyViewSize, FillsTheRectangleAndKeepsEveryLineInIt) {
    const PlotRect whole = GetParam();
    for (bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "linear");
        const Curves c(log);
        CRecordingSurface dc;
        const FrequencyViewAxis axis{log, c.hz.front(), c.hz.back()};
        DrawFrequencyView(dc, whole, c.Data(), axis);
        ExpectLinesInside(dc, whole);
        ExpectPensReleased(dc);
        const FrequencyViewLayout layout = LayoutFrequencyView(whole);
        // The panels share the width and use most of the height.
        EXPECT_EQ(layout.gain.x, layout.delay.x);
        // Margins take a larger share of a small picture, so the shares are checked only from 720
        // wide. At 720 x 560 the gain panel must be wider than 540 and the panels together taller
        // than 420.
        if (whole.w >= 720) {
            EXPECT_GT(layout.gain.w, whole.w * 3 / 4);
            EXPECT_GT(layout.delay.Bottom() - layout.gain.y, whole.h * 3 / 4);
        }
        // The gain curve runs the whole width of its panel.
        const std::vector<RecordedLine> gain = LinesIn(dc, kGainColour, PS_SOLID);
        ASSERT_FALSE(gain.empty());
        // Each bound starts at the opposite edge, so the lines found can only push it outwards.
        int left = whole.Right();
        int right = whole.x;
        for (const RecordedLine& l : gain) {
            left = std::min({left, l.x1, l.x2});
            right = std::max({right, l.x1, l.x2});
            EXPECT_TRUE(Inside(layout.gain, l.x1, l.y1) && Inside(layout.gain, l.x2, l.y2));
        }
        // One unit of slack allows for rounding to whole coordinates.
        EXPECT_LE(left, layout.gain.x + 1);
        EXPECT_GE(right, layout.gain.Right() - 1);
        for (const char* name :
             {kGainAxisName, kPhaseAxisName, kDelayAxisName, kFrequencyAxisName}) {
            EXPECT_TRUE(HasText(dc, name)) << name;
        }
    }
}

// The rectangle at 30, 40 shows up drawing that ignores the origin. At 60 x 40 there is hardly
// room for a plot, yet a gain curve and all four axis names are still expected.
INSTANTIATE_TEST_SUITE_P(Sizes, FrequencyViewSize,
                         ::testing::Values(PlotRect{0, 0, 1280, 900}, PlotRect{0, 0, 720, 560},
                                           PlotRect{0, 0, 400, 300}, PlotRect{30, 40, 2560, 1600},
                                           PlotRect{0, 0, 60, 40}));

TEST(FrequencyView, LogAxisPutsDecadesEvenlyAndLabelsThemInHz) {
    const Curves c(true);
    const PlotRect whole{0, 0, 1000, 700};
    CRecordingSurface dc;
    DrawFrequencyView(dc, whole, c.Data(), {true, c.hz.front(), c.hz.back()});
    for (const char* label : {"10", "100", "1k", "10k"}) {
        EXPECT_TRUE(HasText(dc, label)) << label;
    }
    const PlotRect p = LayoutFrequencyView(whole).gain;
    const CFrequencyAxis axis(true, c.hz.front(), c.hz.back(), p.x, p.w);
    // Both spans are a factor of ten and so must be equally wide. The tight tolerance works
    // because XOf returns an unrounded position.
    EXPECT_NEAR(axis.XOf(1000.0) - axis.XOf(100.0), axis.XOf(10000.0) - axis.XOf(1000.0), 1e-9);
    EXPECT_NEAR(axis.HzAt(axis.XOf(123.0)), 123.0, 1e-9);
}

TEST(FrequencyView, GainScaleFollowsTheVisibleValues) {
    const Curves c(false);
    const PlotRect whole{0, 0, 1000, 700};
    const PlotRect p = LayoutFrequencyView(whole).gain;
    // The whole axis: +6 .. -40 dB becomes 10 .. -40 dB.
    {
        CRecordingSurface dc;
        DrawFrequencyView(dc, whole, c.Data(), {false, 0.0, 22050.0});
        EXPECT_TRUE(HasText(dc, "10"));
        EXPECT_TRUE(HasText(dc, "-40"));
        // The first point, +6 dB, lies at 4/50 of the panel's height below the top.
        const std::vector<RecordedLine> gain = LinesIn(dc, kGainColour, PS_SOLID);
        ASSERT_FALSE(gain.empty());
        // Taking front() as the first point relies on the curve being drawn from low to high
        // frequency.
        EXPECT_NEAR(gain.front().y1, p.y + p.h * 4.0 / 50.0, 1.0);
    }
    // Zoomed on the upper half of the band: only -17 .. -40 dB shows, so 0 dB is off scale.
    {
        CRecordingSurface dc;
        DrawFrequencyView(dc, whole, c.Data(), {false, 11025.0, 22050.0});
        // The visible half starts at t = 0.5, where the gain is 6 - 23 = -17 dB, so the scale no
        // longer needs its 10 dB line.
        EXPECT_FALSE(HasText(dc, "10"));
        EXPECT_TRUE(HasText(dc, "-40"));
        ExpectLinesInside(dc, whole);
    }
}

TEST(FrequencyView, ASilentPointDivesToTheFloorAndNaNBreaksTheCurve) {
    // With 101 points there is one line for each neighbouring pair, which gives the count below
    // its meaning.
    Curves c(false, 44100.0, 101);
    // Minus infinity is the level of a gain of zero. Unlike the NaN it must not break the curve:
    // the segments on both sides of point 50 are among the 98 counted.
    c.gain[50] = -HUGE_VAL;
    c.gain[20] = NAN;
    const PlotRect whole{0, 0, 800, 600};
    const PlotRect p = LayoutFrequencyView(whole).gain;
    CRecordingSurface dc;
    DrawFrequencyView(dc, whole, c.Data(), {false, 0.0, 22050.0});
    const std::vector<RecordedLine> gain = LinesIn(dc, kGainColour, PS_SOLID);
    int lowest = 0;
    for (const RecordedLine& l : gain) {
        lowest = std::max({lowest, l.y1, l.y2});
    }
    // Equality also means that the infinite value is held at the panel's edge and not drawn
    // beneath it.
    EXPECT_EQ(lowest, p.Bottom());
    // 100 segments, less the two either side of the NaN.
    EXPECT_EQ(gain.size(), 98u);
}

TEST(FrequencyView, SectionsAreDottedInTheirColoursBeneathTheCascade) {
    const Curves c(true);
    const Curves s(true);
    FrequencyViewData d = c.Data();
    // The sections carry the same curves as the cascade, so only pen colour and style tell them
    // apart. They are looked up at entries 3 and 4 of the colour table, not 0 and 1.
    d.sections = {{s.gain, s.phase, s.delay}, {s.gain, s.phase, s.delay}};
    CRecordingSurface dc;
    DrawFrequencyView(dc, {0, 0, 900, 600}, d, {true, c.hz.front(), c.hz.back()});
    EXPECT_FALSE(LinesIn(dc, kStageColours[3], PS_DOT).empty());
    EXPECT_FALSE(LinesIn(dc, kStageColours[4], PS_DOT).empty());
    // None in the cascade's own colours.
    EXPECT_TRUE(LinesIn(dc, kGainColour, PS_DOT).empty());
    ExpectPensReleased(dc);
}

TEST(TimeResponseView, AMillionSamplesCostAPaintOfTheWidthAndKeepTheirPeaks) {
    // At most 900 units of width share a million samples, over 1,100 to a unit. Drawing one sample
    // per unit could miss the spike, so the extremes of each group have to survive.
    std::vector<double> values(1'000'000, 0.0);
    values[0] = 0.25;
    values[600'000] = 1.0; // a single spike far along
    values[600'001] = -0.5;
    const PlotRect whole{0, 0, 900, 500};
    CRecordingSurface dc;
    DrawTimeResponseView(dc, whole, {values, false, 48000.0, 0.0, "capped"});
    ExpectLinesInside(dc, whole);
    ExpectPensReleased(dc);
    const std::vector<RecordedLine> lines = LinesIn(dc, kTimeResponseColour, PS_SOLID);
    // Fewer than 2,700 lines, against 999,999 if each sample were joined to the next.
    EXPECT_LT(lines.size(), 3u * 900u);
    const PlotRect r = LayoutTimeResponseView(whole);
    // y grows downwards, so the smallest y is the highest peak.
    int top = r.Bottom();
    int bottom = r.y;
    for (const RecordedLine& l : lines) {
        top = std::min({top, l.y1, l.y2});
        bottom = std::max({bottom, l.y1, l.y2});
    }
    // The scale is -0.6 .. 1 (NiceRange), so 1.0 is the top and -0.5 near the bottom.
    EXPECT_EQ(top, r.y);
    // On a scale of -0.6 to 1, the value -0.5 lies 1.5 / 1.6, about 94%, of the way down.
    EXPECT_GT(bottom, r.y + r.h * 9 / 10);
}

TEST(TimeResponseView, AShortStepShowsItsPointsAndItsFinalValue) {
    std::vector<double> values(40);
    for (int k = 0; k < 40; ++k) {
        // The values climb from 0.4 to about 1.9997, just short of the final value 2.0 that is
        // handed over separately.
        values[static_cast<std::size_t>(k)] = 2.0 * (1.0 - std::pow(0.8, k + 1));
    }
    const PlotRect whole{0, 0, 900, 500};
    CRecordingSurface dc;
    DrawTimeResponseView(dc, whole, {values, true, 44100.0, 2.0, {}});
    const std::vector<RecordedLine> lines = LinesIn(dc, kTimeResponseColour, PS_SOLID);
    // 39 segments between the points, no stems for a step.
    EXPECT_EQ(lines.size(), 39u);
    const std::vector<RecordedLine> final = LinesIn(dc, kFinalValueColour, PS_DOT);
    ASSERT_EQ(final.size(), 1u);
    const PlotRect r = LayoutTimeResponseView(whole);
    EXPECT_EQ(final[0].y1, r.y); // 2.0 is the top of the 0 .. 2 scale
    EXPECT_TRUE(HasText(dc, kSampleAxisName));
}

// The third field is the distance from the origin, worked out here so that it agrees with the
// coordinates. The colours of the poles at 0.999, 1.0 and 1.001 turn on which side of 1 they fall.
std::vector<ComplexRoot> Roots(std::initializer_list<std::pair<double, double>> points) {
    std::vector<ComplexRoot> out;
    for (auto [re, im] : points) {
        out.push_back({re, im, std::hypot(re, im), true});
    }
    return out;
}

TEST(PoleZeroView, ZoomedOnOneTheCircleIsSmoothAndThePolesTellTheirStability) {
    const std::vector<ComplexRoot> poles = Roots({{0.999, 0.0}, {1.0, 0.0}, {1.001, 0.0}});
    const std::vector<ComplexRoot> zeros = Roots({{1.0, 0.0}, {1.0, 0.0}});
    const PlotRect whole{0, 0, 1200, 800};
    // The window shows 0.996 to 1.004, so poles 0.001 apart stand an eighth of the square's side
    // from each other.
    const PlaneWindow w{1.0, 0.0, 0.004};
    CRecordingSurface dc;
    DrawPoleZeroView(dc, whole, poles, zeros, w);
    const CPlaneMapping m(whole, w);
    ExpectLinesInside(dc, whole);
    ExpectPensReleased(dc);

    // The arc crosses the whole square from top to bottom in short steps.
    const std::vector<RecordedLine> arc = LinesIn(dc, kUnitCircleColour, PS_SOLID);
    ASSERT_GT(arc.size(), 100u);
    int top = m.Square().Bottom();
    int bottom = m.Square().y;
    for (const RecordedLine& l : arc) {
        // The steps must follow the zoom: one degree of the circle is about 0.017 long, more than
        // twice the height of this window.
        EXPECT_LE(std::hypot(l.x2 - l.x1, l.y2 - l.y1), 4.0);
        EXPECT_TRUE(Inside(m.Square(), l.x1, l.y1) && Inside(m.Square(), l.x2, l.y2));
        top = std::min({top, l.y1, l.y2});
        bottom = std::max({bottom, l.y1, l.y2});
    }
    EXPECT_LE(top, m.Square().y + 1);
    EXPECT_GE(bottom, m.Square().Bottom() - 1);

    // Each pole's x in its colour, centred where the mapping puts it.
    const struct {
        double re;
        ColorRef colour;
    } want[] = {
        {0.999, kStablePoleColour}, {1.0, kMarginalPoleColour}, {1.001, kUnstablePoleColour}};
    for (const auto& p : want) {
        SCOPED_TRACE(p.re);
        const std::vector<RecordedLine> x = LinesIn(dc, p.colour, PS_SOLID);
        // Taking x[0] as the mark relies on the marks being drawn before the legend.
        ASSERT_GE(x.size(), 2u); // the mark (and the legend's)
        // The cast cuts off the fraction, and the exact comparison holds only while the chart
        // places its marks the same way.
        const int cx = static_cast<int>(m.XOf(p.re));
        const int cy = static_cast<int>(m.YOf(0.0));
        // Each stroke of an x passes through its centre, so the midpoint of one stroke is enough.
        EXPECT_EQ((x[0].x1 + x[0].x2) / 2, cx);
        EXPECT_EQ((x[0].y1 + x[0].y2) / 2, cy);
    }
    // The double zero at 1 is counted.
    EXPECT_TRUE(HasText(dc, "2"));
}

TEST(PoleZeroView, FittedWindowHoldsEveryRootAndTheCircle) {
    const std::vector<ComplexRoot> poles = Roots({{0.2, 1.9}, {0.2, -1.9}});
    const std::vector<ComplexRoot> zeros = Roots({{-3.0, 0.0}});
    const PlaneWindow w = FitPlaneWindow(poles, zeros);
    // The window stays centred on the origin although the zero at -3 lies far to the left. That
    // zero is the farthest root, so it sets the lower limit for half.
    EXPECT_EQ(w.cre, 0.0);
    EXPECT_GT(w.half, 3.0);
    const std::vector<ComplexRoot> none;
    // With no roots the unit circle still has to fit, with some margin.
    EXPECT_GT(FitPlaneWindow(none, none).half, 1.0);
    for (const PlotRect whole : {PlotRect{0, 0, 1200, 800}, PlotRect{0, 0, 500, 400}}) {
        CRecordingSurface dc;
        DrawPoleZeroView(dc, whole, poles, zeros, w);
        ExpectLinesInside(dc, whole);
        const CPlaneMapping m(whole, w);
        // The mapping inverts itself.
        EXPECT_NEAR(m.ReAt(m.XOf(0.37)), 0.37, 1e-12);
        EXPECT_NEAR(m.ImAt(m.YOf(-0.81)), -0.81, 1e-12);
    }
}

TEST(AnalysisPlot, TicksAreRoundAndInsideTheirRange) {
    // Ticks on the ends of the range are included. In the next case 25000 would lie beyond 22050,
    // so the ticks stop at 20000.
    EXPECT_EQ(LinearTicks(-40.0, 10.0, 8), (std::vector<double>{-40, -30, -20, -10, 0, 10}));
    EXPECT_EQ(LinearTicks(0.0, 22050.0, 8), (std::vector<double>{0, 5000, 10000, 15000, 20000}));
    // Four decades get powers of ten only; the shorter span from 20 to 1000 also gets the 2 and 5
    // steps.
    EXPECT_EQ(LogTicks(2.205, 22050.0), (std::vector<double>{10, 100, 1000, 10000}));
    EXPECT_EQ(LogTicks(20.0, 1000.0), (std::vector<double>{20, 50, 100, 200, 500, 1000}));
    // A NaN end gives no ticks at all.
    EXPECT_TRUE(LinearTicks(NAN, 1.0, 8).empty());
    EXPECT_EQ(HzLabel(2500.0), "2.5k");
    EXPECT_EQ(HzLabel(150.0), "150");
}

} // namespace
} // namespace kestrin
