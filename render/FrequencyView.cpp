/*
 * Draws gain, phase and group delay curves in three stacked panels that share one frequency axis.
 * The rectangle is first split into panels and the grid cut down to the visible index range [b,
 * e); the value scales are then fitted to the curves inside that range, and only after that are
 * grids, labels and curves drawn. All curves share the same x positions and, within a panel, the
 * same value axis, so sections and cascade can be compared directly.
 */
#include "FrequencyView.h"

#include "FormatLabel.h"
#include "PoleZeroChart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrin {
namespace {

constexpr int kLeftMargin = 80;
// The milliseconds of the delay panel are written in this margin, starting 6 units right of the
// panel.
constexpr int kRightMargin = 70;
constexpr int kTopMargin = 30;
// Has to hold the frequency axis name, whose top is 22 units below the last panel.
constexpr int kBottomMargin = 44;
constexpr int kPanelGap = 22;

// The indices of the grid points inside [lo, hi], with one neighbour on each side so that
// the curves reach the edges.
std::pair<std::size_t, std::size_t> VisibleRange(std::span<const double> hz, double lo, double hi) {
    // Both searches need hz in ascending order. For hz = 10, 20, 30, 40 and the range 15 .. 25
    // they give 1 and 2, which widen to b = 0 and e = 3: the points 10, 20 and 30 are drawn. At
    // either end of the grid there is no neighbour to add, and an empty grid gives {0, 0}.
    const auto first = std::lower_bound(hz.begin(), hz.end(), lo);
    const auto last = std::upper_bound(hz.begin(), hz.end(), hi);
    std::size_t b = static_cast<std::size_t>(first - hz.begin());
    std::size_t e = static_cast<std::size_t>(last - hz.begin());
    b = b > 0 ? b - 1 : 0;
    e = std::min(hz.size(), e + 1);
    return {b, e};
}

// xs and values are indexed by grid point, while ys holds the visible part only, so point i lands
// in ys[i - b] and xs is cut to the same stretch before drawing. A curve with fewer than e values,
// such as one that was not handed in, is left out whole.
void DrawCurve(CDrawingSurface& dc, const PlotRect& r, const std::vector<double>& xs,
               std::span<const double> values, const CValueAxis& axis, std::size_t b, std::size_t e,
               ColorRef colour, int style = PS_SOLID) {
    if (values.size() < e) {
        return;
    }
    std::vector<double> ys(e - b);
    for (std::size_t i = b; i < e; ++i) {
        ys[i - b] = axis.YOf(values[i]);
    }
    const PenHandle pen = dc.CreatePen(style, 1, colour);
    const PenHandle kept = dc.SelectPen(pen);
    DrawClippedPolyline(dc, r, std::span<const double>(xs).subspan(b, e - b), ys);
    // The earlier pen goes back first, because DeletePen may only be given a pen that is no longer
    // selected.
    dc.SelectPen(kept);
    dc.DeletePen(pen);
}

} // namespace

// Splits the rectangle by giving each margin its full size or a fraction of the rectangle,
// whichever is smaller, and sharing the remaining height equally. For 800 x 600 at (0, 0) the
// margins are 80, 70, 30 and 44 and the gap 22, so w = 650 and h = (600 - 30 - 44 - 44) / 3 = 160,
// with the panels at y = 30, 212 and 394. Width and height are at least 1, even in a tiny
// rectangle.
FrequencyViewLayout LayoutFrequencyView(const PlotRect& whole) {
    // The margins give way in a small rectangle, so the panels never leave it.
    const int left = std::min(kLeftMargin, whole.w / 5);
    const int right = std::min(kRightMargin, whole.w / 6);
    const int top = std::min(kTopMargin, whole.h / 10);
    const int bottom = std::min(kBottomMargin, whole.h / 8);
    const int gap = std::min(kPanelGap, whole.h / 20);
    const int x = whole.x + left;
    const int w = std::max(1, whole.w - left - right);
    const int h = std::max(1, (whole.h - top - bottom - 2 * gap) / 3);
    const int y0 = whole.y + top;
    return {{x, y0, w, h}, {x, y0 + h + gap, w, h}, {x, y0 + 2 * (h + gap), w, h}};
}

void DrawFrequencyView(CDrawingSurface& dc, const PlotRect& whole, const FrequencyViewData& data,
                       const FrequencyViewAxis& axis) {
    const FrequencyViewLayout layout = LayoutFrequencyView(whole);
    const CFrequencyAxis fx(axis.log, axis.lo, axis.hi, layout.gain.x, layout.gain.w);
    const auto [b, e] = VisibleRange(data.hz, axis.lo, axis.hi);

    // Sized for the whole grid so that the curves' indices fit it; entries outside [b, e) stay 0
    // and are not drawn.
    std::vector<double> xs(data.hz.size());
    for (std::size_t i = b; i < e; ++i) {
        xs[i] = fx.XOf(data.hz[i]);
    }

    dc.TextOut(whole.x + kLeftMargin, whole.y + 6,
               FormatLabel("Frequency response, fs = %g Hz, %s axis %s .. %s Hz", data.fs,
                           fx.Log() ? "log" : "linear", HzLabel(axis.lo).c_str(),
                           HzLabel(axis.hi).c_str()));

    std::vector<const FrequencyCurves*> all;
    for (const FrequencyCurves& s : data.sections) {
        all.push_back(&s);
    }
    all.push_back(&data.cascade);

    // Gain: the visible finite values of every curve shown, at most kGainSpan deep.
    MinMax gain;
    for (const FrequencyCurves* c : all) {
        for (std::size_t i = b; i < e && i < c->gainDb.size(); ++i) {
            gain.Add(c->gainDb[i]);
        }
    }
    // Gains from -250 to 5 dB are cut at 5 - 160 = -155 before rounding, so a deep notch cannot
    // squeeze the rest of the curve. With no gain to show, a fixed -60 .. 10 dB scale stands in.
    ValueRange gr = gain.Empty() ? ValueRange{-60.0, 10.0}
                                 : NiceRange(std::max(gain.lo, gain.hi - kGainSpan), gain.hi);
    const CValueAxis gy(gr.lo, gr.hi, layout.gain.y, layout.gain.h);

    // Phase: -pi .. pi wrapped, or the visible range unwrapped.
    ValueRange pr{-std::numbers::pi, std::numbers::pi};
    if (data.unwrapped) {
        MinMax phase;
        for (const FrequencyCurves* c : all) {
            for (std::size_t i = b; i < e && i < c->phaseRad.size(); ++i) {
                phase.Add(c->phaseRad[i]);
            }
        }
        if (!phase.Empty()) {
            pr = NiceRange(phase.lo, phase.hi);
        }
    }
    const CValueAxis py(pr.lo, pr.hi, layout.phase.y, layout.phase.h);

    // Delay: where the cascade passes something worth hearing.
    MinMax delay;
    // Starts at minus infinity, so with no finite cascade gain the threshold below is minus
    // infinity too and only NaN gains fail it.
    double peak = -HUGE_VAL;
    for (std::size_t i = b; i < e && i < data.cascade.gainDb.size(); ++i) {
        if (std::isfinite(data.cascade.gainDb[i])) {
            peak = std::max(peak, data.cascade.gainDb[i]);
        }
    }
    for (const FrequencyCurves* c : all) {
        for (std::size_t i = b; i < e && i < c->delaySamples.size(); ++i) {
            // The cascade's gain decides for the sections' delays as well, not their own: with a
            // peak of 3 dB, points where the cascade is below -57 dB do not affect the scale.
            const bool passes =
                i < data.cascade.gainDb.size() && data.cascade.gainDb[i] >= peak - kDelayGainWindow;
            if (passes) {
                delay.Add(c->delaySamples[i]);
            }
        }
    }
    const ValueRange dr = delay.Empty() ? ValueRange{-1.0, 1.0} : NiceRange(delay.lo, delay.hi);
    const CValueAxis dy(dr.lo, dr.hi, layout.delay.y, layout.delay.h);

    const std::vector<double> phaseTicks =
        data.unwrapped ? LinearTicks(pr.lo, pr.hi, 6)
                       : std::vector<double>{-3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0};
    const std::vector<double> delayTicks = LinearTicks(dr.lo, dr.hi, 6);

    // Refers to the rectangles and axes above rather than copying them, so a Panel must not
    // outlive this call.
    struct Panel {
        const PlotRect& r;
        const CValueAxis& y;
        std::vector<double> ticks;
        const char* name;
    };
    const Panel panels[3] = {
        {layout.gain, gy, LinearTicks(gr.lo, gr.hi, 8), kGainAxisName},
        {layout.phase, py, phaseTicks, data.unwrapped ? kUnwrappedPhaseAxisName : kPhaseAxisName},
        {layout.delay, dy, delayTicks, kDelayAxisName},
    };
    for (int p = 0; p < 3; ++p) {
        const Panel& panel = panels[p];
        DrawFrequencyGrid(dc, panel.r, fx, p == 2);
        DrawValueGrid(dc, panel.r, panel.y, panel.ticks);
        DrawFrame(dc, panel.r);
        dc.TextOut(panel.r.x + 6, panel.r.y + 2, panel.name);
    }
    // The delay in milliseconds beside the samples.
    if (data.fs > 0.0) {
        dc.TextOut(layout.delay.Right() + 6, layout.delay.y + 2, kDelaySecondsAxisName);
        for (double v : delayTicks) {
            const double y = dy.YOf(v);
            // The upper bound keeps labels clear of the "[ms]" heading at the panel's top. A NaN
            // position fails the test, so the cast below only sees values inside the panel.
            if (y >= layout.delay.y + 18 && y <= layout.delay.Bottom()) {
                // 24 samples at 48000 Hz read 0.5 ms. Text is placed by its top-left corner, so
                // the 8 units lift it to sit beside its tick.
                dc.TextOut(layout.delay.Right() + 6, static_cast<int>(y) - 8,
                           FormatLabel("%.4g", v / data.fs * 1000.0));
            }
        }
    }
    dc.TextOut(layout.delay.x + layout.delay.w / 2 - 56, layout.delay.Bottom() + 22,
               kFrequencyAxisName);

    for (std::size_t s = 0; s < data.sections.size(); ++s) {
        // Colours other than the cascade's red, green and blue.
        const ColorRef colour = kStageColours[3 + s % (kStageCount - 3)];
        const FrequencyCurves& c = data.sections[s];
        DrawCurve(dc, layout.gain, xs, c.gainDb, gy, b, e, colour, PS_DOT);
        DrawCurve(dc, layout.phase, xs, c.phaseRad, py, b, e, colour, PS_DOT);
        DrawCurve(dc, layout.delay, xs, c.delaySamples, dy, b, e, colour, PS_DOT);
    }
    DrawCurve(dc, layout.gain, xs, data.cascade.gainDb, gy, b, e, kGainColour);
    DrawCurve(dc, layout.phase, xs, data.cascade.phaseRad, py, b, e, kPhaseColour);
    DrawCurve(dc, layout.delay, xs, data.cascade.delaySamples, dy, b, e, kDelayColour);
}

} // namespace kestrin
