/*
 * Draws two stacked panels over one frequency axis: the input and output spectra above, the
 * designed and measured gain below. LayoutSpectrumView computes the panels, and DrawSpectrumView
 * turns frequencies into x positions once, fits each value range to the points in view, then draws
 * grids and frames before the curves. The value lists are matched to data.hz by index and may be
 * shorter than it.
 */
#include "PowerDensityView.h"

#include "FormatLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrin {
namespace {

constexpr int kLeftMargin = 80;
// As the frequency view's, so that a zoom maps the pointer alike in both.
constexpr int kRightMargin = 70;
constexpr int kTopMargin = 30;
constexpr int kBottomMargin = 44;
constexpr int kPanelGap = 22;

void Curve(CDrawingSurface& dc, const PlotRect& r, const std::vector<double>& xs,
           std::span<const double> values, const CValueAxis& axis, ColorRef colour) {
    // The shorter list decides, so a curve with missing values ends early instead of reading past
    // its end.
    const std::size_t n = std::min(xs.size(), values.size());
    std::vector<double> ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        ys[i] = axis.YOf(values[i]);
    }
    const PenHandle pen = dc.CreatePen(PS_SOLID, 1, colour);
    const PenHandle kept = dc.SelectPen(pen);
    DrawClippedPolyline(dc, r, std::span<const double>(xs).first(n), ys);
    dc.SelectPen(kept);
    dc.DeletePen(pen);
}

bool Visible(double hz, const FrequencyViewAxis& axis) {
    return hz >= axis.lo && hz <= axis.hi;
}

} // namespace

SpectrumViewLayout LayoutSpectrumView(const PlotRect& whole) {
    // The margins give way in a small rectangle, so the panels never leave it.
    const int left = std::min(kLeftMargin, whole.w / 5);
    const int right = std::min(kRightMargin, whole.w / 6);
    const int top = std::min(kTopMargin, whole.h / 10);
    const int bottom = std::min(kBottomMargin, whole.h / 8);
    const int gap = std::min(kPanelGap, whole.h / 20);
    const int w = std::max(1, whole.w - left - right);
    // An 800 x 600 rectangle gives margins of 80, 70, 30 and 44 and a gap of 22, so each panel is
    // 650 wide and (600 - 96) / 2 = 252 high. The minimum of 1 keeps the sizes positive in a tiny
    // rectangle.
    const int h = std::max(1, (whole.h - top - bottom - gap) / 2);
    return {{whole.x + left, whole.y + top, w, h}, {whole.x + left, whole.y + top + h + gap, w, h}};
}

void DrawSpectrumView(CDrawingSurface& dc, const PlotRect& whole, const SpectrumViewData& data,
                      const FrequencyViewAxis& axis) {
    const SpectrumViewLayout layout = LayoutSpectrumView(whole);
    // Built from the upper panel but used for both, which works because the layout gives them the
    // same x and width.
    const CFrequencyAxis fx(axis.log, axis.lo, axis.hi, layout.spectra.x, layout.spectra.w);
    std::vector<double> xs(data.hz.size());
    for (std::size_t i = 0; i < data.hz.size(); ++i) {
        xs[i] = fx.XOf(data.hz[i]);
    }
    dc.TextOut(layout.spectra.x, whole.y + 6,
               FormatLabel("Spectra (Welch, %zu-point Hann segments, %zu averaged), fs = %g Hz",
                           data.segmentLength, data.segments, data.fs));

    MinMax psd;
    MinMax designedRange;
    for (std::size_t i = 0; i < data.hz.size(); ++i) {
        // Only points in view shape the value ranges, so zooming in frequency rescales the panels.
        // The measured gain is not collected: however far it strays, the designed gain alone sets
        // the lower scale.
        if (!Visible(data.hz[i], axis)) {
            continue;
        }
        if (i < data.inputDb.size()) {
            psd.Add(data.inputDb[i]);
        }
        if (i < data.outputDb.size()) {
            psd.Add(data.outputDb[i]);
        }
        if (i < data.designedGainDb.size()) {
            designedRange.Add(data.designedGainDb[i]);
        }
    }
    // The bottom is held to kSpectrumSpan below the peak, so one very low value cannot flatten the
    // rest of the curves.
    const ValueRange pr = psd.Empty() ? ValueRange{-100.0, 0.0}
                                      : NiceRange(std::max(psd.lo, psd.hi - kSpectrumSpan), psd.hi);
    ValueRange gr{-60.0, 10.0};
    if (!designedRange.Empty()) {
        const double hi = designedRange.hi + 5.0;
        // Leaves 5 dB beyond the curve at either end: a flat designed gain of 0 dB asks NiceRange
        // for -5 to 5. Without a designed value in view, -60 to 10 stays.
        const double lo = std::max(designedRange.lo, designedRange.hi - kGainSpan) - 5.0;
        gr = NiceRange(std::min(lo, hi - 10.0), hi);
    }
    const CValueAxis py(pr.lo, pr.hi, layout.spectra.y, layout.spectra.h);
    const CValueAxis gy(gr.lo, gr.hi, layout.gain.y, layout.gain.h);

    DrawFrequencyGrid(dc, layout.spectra, fx, false);
    DrawValueGrid(dc, layout.spectra, py, LinearTicks(pr.lo, pr.hi, 8));
    DrawFrame(dc, layout.spectra);
    dc.TextOut(layout.spectra.x + 6, layout.spectra.y + 2, kSpectrumAxisName);
    DrawFrequencyGrid(dc, layout.gain, fx, true);
    DrawValueGrid(dc, layout.gain, gy, LinearTicks(gr.lo, gr.hi, 8));
    DrawFrame(dc, layout.gain);
    dc.TextOut(layout.gain.x + 6, layout.gain.y + 2, kMeasuredGainAxisName);
    dc.TextOut(layout.gain.x + layout.gain.w / 2 - 56, layout.gain.Bottom() + 22,
               kFrequencyAxisName);

    // All points are passed, including those outside the axis range, so that a line can run on to
    // the panel's edge and be clipped there. In each panel the later curve lies over the earlier
    // one.
    Curve(dc, layout.spectra, xs, data.inputDb, py, kInputSpectrumColour);
    Curve(dc, layout.spectra, xs, data.outputDb, py, kOutputSpectrumColour);
    Curve(dc, layout.gain, xs, data.designedGainDb, gy, kDesignedGainColour);
    Curve(dc, layout.gain, xs, data.measuredGainDb, gy, kOutputSpectrumColour);
}

} // namespace kestrin
