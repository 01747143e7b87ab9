// The analysis views drawn from a state: the pole-zero plane zoomed on z = 1 pulls apart the
// roots of a low high-pass, the time responses say how their length came about, the zoom and
// pan keep to the axis, and the values under the pointer are the filter's own (checked
// against the transfer function evaluated here).

#include "AnalysisPicture.h"
#include "ChartTestSupport.h"
#include "PowerDensityView.h"
#include "StageAnalysis.h"
#include "TestFiles.h"
#include "TimeResponseView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace kestrin {
namespace {

using test::LinesIn;

// The cookbook's second-order high-pass at f0 with Q = 1/sqrt 2.
void SetHighPass(CAnalysisState& s, double f0, double fs) {
    ResetToPassThrough(s);
    const double w = 2 * std::numbers::pi * f0 / fs;
    const double alpha = std::sin(w) / (2 * std::numbers::sqrt2 / 2 * 2);
    const double a0 = 1 + alpha;
    s.m_a0[0] = (1 + std::cos(w)) / 2 / a0;
    s.m_a1[0] = -(1 + std::cos(w)) / a0;
    s.m_a2[0] = (1 + std::cos(w)) / 2 / a0;
    s.m_b1[0] = -2 * std::cos(w) / a0;
    s.m_b2[0] = (1 - alpha) / a0;
    s.m_nStages = 1;
    s.m_fs = fs;
    s.m_fMax = fs / 2;
    s.m_bCoeffLoaded = 1;
}

std::string Title(const CRecordingSurface& dc, const std::string& start) {
    for (const RecordedText& t : dc.Texts()) {
        if (t.text.rfind(start, 0) == 0) {
            return t.text;
        }
    }
    return {};
}

// The centres of the x marks of a colour inside the square: the midpoints of their
// diagonals drawn from upper left to lower right.
std::vector<std::pair<int, int>> Crosses(const CRecordingSurface& dc, ColorRef colour,
                                         const PlotRect& square) {
    std::vector<std::pair<int, int>> out;
    for (const RecordedLine& l : LinesIn(dc, colour, PS_SOLID)) {
        if (l.x2 - l.x1 == 8 && l.y2 - l.y1 == 8 && square.Contains(l.x1 + 4, l.y1 + 4)) {
            out.emplace_back(l.x1 + 4, l.y1 + 4);
        }
    }
    return out;
}

TEST(AnalysisPicture, ZoomOnOnePullsApartTheRootsOfALowHighPass) {
    CAnalysisState s;
    SetHighPass(s, 30.0, 44100.0);
    const PlotRect whole{0, 0, 1200, 800};
    const QuadraticRoots poles = SolveQuadratic(1.0, s.m_b1[0], s.m_b2[0]);
    ASSERT_LT(std::fabs(poles.root[0].re - 1.0), 0.01);

    AnalysisViewSettings settings;
    settings.view = AnalysisView::PoleZero;
    // Fitted to the whole plane, the two poles lie within a unit of the double zero at 1.
    {
        CRecordingSurface dc;
        PaintAnalysisPicture(dc, s, settings, whole);
        const CPlaneMapping m(whole, ShownPlaneWindow(settings, s));
        const auto x = Crosses(dc, kStablePoleColour, m.Square());
        ASSERT_EQ(x.size(), 2u);
        EXPECT_LE(std::abs(x[0].first - static_cast<int>(m.XOf(1.0))), 2);
    }
    settings.plane = PlaneAroundOne(0.01);
    CRecordingSurface dc;
    PaintAnalysisPicture(dc, s, settings, whole);
    const CPlaneMapping m(whole, *settings.plane);
    const auto x = Crosses(dc, kStablePoleColour, m.Square());
    ASSERT_EQ(x.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ComplexRoot& r = poles.root[i];
        EXPECT_EQ(x[static_cast<std::size_t>(i)].first, static_cast<int>(m.XOf(r.re)));
        EXPECT_EQ(x[static_cast<std::size_t>(i)].second, static_cast<int>(m.YOf(r.im)));
        // Far from the zeros' o at z = 1 now.
        EXPECT_GT(std::hypot(x[static_cast<std::size_t>(i)].first - m.XOf(1.0),
                             x[static_cast<std::size_t>(i)].second - m.YOf(0.0)),
                  20.0);
    }
    EXPECT_EQ(CascadeVerdict(s), std::string("stable"));
}

TEST(AnalysisPicture, TimeResponsesSayWhetherTheyDecayedOrReachedTheCap) {
    CAnalysisState s;
    SetHighPass(s, 1000.0, 44100.0);
    AnalysisViewSettings settings;
    const PlotRect whole{0, 0, 1000, 700};
    for (const AnalysisView v : {AnalysisView::Impulse, AnalysisView::Step}) {
        settings.view = v;
        CRecordingSurface dc;
        PaintAnalysisPicture(dc, s, settings, whole);
        const std::string title =
            Title(dc, v == AnalysisView::Impulse ? kImpulseTitle : kStepTitle);
        EXPECT_NE(title.find("below -120 dB"), std::string::npos) << title;
    }
    // A resonator on the unit circle never decays: the cap is said.
    ResetToPassThrough(s);
    s.m_b1[0] = -2 * std::cos(0.3);
    s.m_b2[0] = 1.0;
    s.m_nStages = 1;
    EXPECT_EQ(CascadeVerdict(s), std::string("marginal"));
    settings.view = AnalysisView::Impulse;
    CRecordingSurface dc;
    PaintAnalysisPicture(dc, s, settings, whole);
    const std::string title = Title(dc, kImpulseTitle);
    EXPECT_NE(title.find("cap of 1048576 samples reached"), std::string::npos) << title;
    // A pole outside the circle: unstable, and the view still comes back with a picture.
    s.m_b2[0] = 1.5;
    EXPECT_EQ(CascadeVerdict(s), std::string("unstable"));
    CRecordingSurface unstable;
    PaintAnalysisPicture(unstable, s, settings, whole);
    EXPECT_FALSE(Title(unstable, kImpulseTitle).empty());
    EXPECT_EQ(unstable.LivePens(), 0u);
}

TEST(AnalysisPicture, ZoomKeepsTheFrequencyUnderThePointerAndPanStaysOnTheAxis) {
    const PlotRect whole{0, 0, 1000, 700};
    const PlotRect panel = LayoutFrequencyView(whole).gain;
    for (const bool log : {true, false}) {
        SCOPED_TRACE(log ? "log" : "linear");
        AnalysisViewSettings st;
        st.view = AnalysisView::Frequency;
        st.logAxis = log;
        const double fs = 48000.0;
        const FrequencyViewAxis all = VisibleFrequencyAxis(st, fs);
        const int x = panel.x + panel.w / 4;
        const auto hzAt = [&](int px) {
            const FrequencyViewAxis a = VisibleFrequencyAxis(st, fs);
            return CFrequencyAxis(a.log, a.lo, a.hi, panel.x, panel.w).HzAt(px);
        };
        const double pivot = hzAt(x);
        for (int i = 0; i < 5; ++i) {
            ZoomFrequency(st, fs, whole, x, 0.5);
            EXPECT_NEAR(hzAt(x), pivot, pivot * 1e-9);
        }
        const FrequencyViewAxis zoomed = VisibleFrequencyAxis(st, fs);
        EXPECT_GT(zoomed.lo, all.lo);
        EXPECT_LT(zoomed.hi, all.hi);
        // Dragged far to the right: the axis stops at its low end, the span kept.
        PanFrequency(st, fs, whole, 100000);
        const FrequencyViewAxis left = VisibleFrequencyAxis(st, fs);
        EXPECT_DOUBLE_EQ(left.lo, all.lo);
        if (log) {
            EXPECT_NEAR(std::log(left.hi / left.lo), std::log(zoomed.hi / zoomed.lo), 1e-9);
        } else {
            EXPECT_NEAR(left.hi - left.lo, zoomed.hi - zoomed.lo, 1e-6);
        }
        // Zoomed out far enough: the whole axis again.
        for (int i = 0; i < 10; ++i) {
            ZoomFrequency(st, fs, whole, x, 2.0);
        }
        EXPECT_EQ(st.zoomLo, 0.0);
        EXPECT_EQ(st.zoomHi, 0.0);
    }
}

TEST(AnalysisPicture, ValuesUnderThePointerAreTheTransferFunctions) {
    CAnalysisState s;
    SetHighPass(s, 200.0, 44100.0);
    AnalysisViewSettings st;
    st.view = AnalysisView::Frequency;
    const PlotRect whole{0, 0, 1000, 700};
    const PlotRect panel = LayoutFrequencyView(whole).gain;
    for (const int x :
         {panel.x + 5, panel.x + panel.w / 3, panel.x + panel.w / 2, panel.Right() - 3}) {
        SCOPED_TRACE(x);
        const std::string text = DescribePoint(s, st, whole, x, panel.y + 10);
        double f = 0, gain = 0, phase = 0, delay = 0;
        ASSERT_EQ(std::sscanf(text.c_str(),
                              "f = %lf Hz  gain = %lf dB  phase = %lf rad  delay = %lf", &f, &gain,
                              &phase, &delay),
                  4)
            << text;
        const double w = 2 * std::numbers::pi * f / s.m_fs;
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> h = (s.m_a0[0] + s.m_a1[0] * z1 + s.m_a2[0] * z1 * z1) /
                                       (1.0 + s.m_b1[0] * z1 + s.m_b2[0] * z1 * z1);
        // f is printed to six digits, the rest to their last digit.
        EXPECT_NEAR(gain, 20 * std::log10(std::abs(h)), 2e-3 + std::fabs(gain) * 1e-4);
        EXPECT_NEAR(phase, std::arg(h), 2e-3);
        // Pointer frequency and grid: the grid point lies within a unit of the pointer.
        const FrequencyViewAxis a = VisibleFrequencyAxis(st, s.m_fs);
        const CFrequencyAxis axis(a.log, a.lo, a.hi, panel.x, panel.w);
        EXPECT_NEAR(axis.XOf(f), x, 1.0);
    }
    EXPECT_TRUE(DescribePoint(s, st, whole, 2, 2).empty()) << "outside the plots";
}

// The spectra of a real wave through a real filter: both spectra and both gains drawn inside
// their panels, the output the filtering of this paint's coefficients.
TEST(AnalysisPicture, SpectrumViewShowsTheWaveAsReadAndAsFiltered) {
    CAnalysisState s;
    AnalysisViewSettings st;
    st.view = AnalysisView::Spectrum;
    const PlotRect whole{0, 0, 1100, 760};
    SetHighPass(s, 1000.0, 44100.0);
    {
        CRecordingSurface dc;
        PaintAnalysisPicture(dc, s, st, whole);
        ASSERT_EQ(dc.Texts().size(), 1u);
        EXPECT_EQ(dc.Texts()[0].text, kNoWaveLine);
    }
    ASSERT_TRUE(s.ReadWave((test::SourceDir() / "examples" / "two-tones.wav").string()).Ok());
    SetHighPass(s, 1000.0, s.m_fs);
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log);
        st.logAxis = log;
        CRecordingSurface dc;
        PaintAnalysisPicture(dc, s, st, whole);
        EXPECT_FALSE(Title(dc, "Spectra (Welch, 256-point").empty());
        const SpectrumViewLayout layout = LayoutSpectrumView(whole);
        for (const ColorRef c :
             {kInputSpectrumColour, kOutputSpectrumColour, kDesignedGainColour}) {
            const std::vector<RecordedLine> lines = LinesIn(dc, c, PS_SOLID);
            EXPECT_GT(lines.size(), 50u) << c;
            for (const RecordedLine& l : lines) {
                ASSERT_TRUE(whole.Contains(l.x1, l.y1) && whole.Contains(l.x2, l.y2));
            }
        }
        // The designed gain lies in the lower panel.
        for (const RecordedLine& l : LinesIn(dc, kDesignedGainColour, PS_SOLID)) {
            ASSERT_TRUE(layout.gain.Contains(l.x1, l.y1)) << l.x1 << "," << l.y1;
        }
        EXPECT_EQ(dc.LivePens(), 0u);
    }
    // The output read is this paint's filtering of the whole wave.
    EXPECT_TRUE(s.OutputComplete());
}

TEST(AnalysisPicture, BeforeAnyCoefficientsEachViewSaysSoInOneLine) {
    CAnalysisState s;
    for (const AnalysisView v : {AnalysisView::Frequency, AnalysisView::Impulse, AnalysisView::Step,
                                 AnalysisView::PoleZero}) {
        AnalysisViewSettings st;
        st.view = v;
        CRecordingSurface dc;
        PaintAnalysisPicture(dc, s, st, {0, 0, 800, 600});
        ASSERT_EQ(dc.Texts().size(), 1u);
        EXPECT_EQ(dc.Texts()[0].text, kNoCoefficientsLine);
        EXPECT_TRUE(dc.Lines().empty());
    }
}

} // namespace
} // namespace kestrin
