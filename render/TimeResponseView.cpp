/*
 * Paints a sampled response in a fixed order: title, grid and labels, zero line, final value, then
 * the curve on top. One scan of the values sets the range, and the axis built from it places the
 * value grid, both reference lines and the curve, so they share one scale. The number of samples
 * against the panel width then decides between per-column extremes and a line through the points.
 */
#include "TimeResponseView.h"

#include "FormatLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrin {
namespace {

constexpr int kLeftMargin = 90;
constexpr int kRightMargin = 30;
constexpr int kTopMargin = 30;
constexpr int kBottomMargin = 60;

} // namespace

// In a rectangle 400 wide the left margin is min(90, 80) = 80 and the right is min(30, 40) = 30,
// which leaves a panel 290 wide. The lower limit of 1 keeps both sizes positive even for an empty
// rectangle.
PlotRect LayoutTimeResponseView(const PlotRect& whole) {
    // The margins give way in a small rectangle, so the panel never leaves it.
    const int left = std::min(kLeftMargin, whole.w / 5);
    const int right = std::min(kRightMargin, whole.w / 10);
    const int top = std::min(kTopMargin, whole.h / 10);
    const int bottom = std::min(kBottomMargin, whole.h / 6);
    return {whole.x + left, whole.y + top, std::max(1, whole.w - left - right),
            std::max(1, whole.h - top - bottom)};
}

void DrawTimeResponseView(CDrawingSurface& dc, const PlotRect& whole,
                          const TimeResponseViewData& data) {
    const PlotRect r = LayoutTimeResponseView(whole);
    const std::size_t n = data.values.size();
    std::string title = data.step ? kStepTitle : kImpulseTitle;
    title += FormatLabel(", %zu samples", n);
    if (data.fs > 0.0) {
        title += FormatLabel(" (%.4g ms at fs = %g Hz)", n / data.fs * 1000.0, data.fs);
    }
    if (!data.note.empty()) {
        title += ", " + data.note;
    }
    dc.TextOut(r.x, whole.y + 6, title);

    // Both ends start at 0, so the zero line is inside the range even when all values have one
    // sign. NaN and infinite values are skipped so that they cannot spoil the scale.
    double lo = 0.0;
    double hi = 0.0;
    for (double v : data.values) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (data.step && std::isfinite(data.finalValue)) {
        lo = std::min(lo, data.finalValue);
        hi = std::max(hi, data.finalValue);
    }
    const ValueRange vr = NiceRange(lo, hi);
    const CValueAxis y(vr.lo, vr.hi, r.y, r.h);
    // Sample k at the left edge of its share of the width; the last sample at the right.
    const double span = n > 1 ? static_cast<double>(n - 1) : 1.0;
    // With n = 5 the span is 4, so in a panel 400 wide sample 1 lies 100 units from the left edge.
    // For n of 0 or 1 the span is 1, which avoids a division by zero.
    const auto xOf = [&](double k) { return r.x + r.w * (k / span); };

    const std::vector<double> xticks = LinearTicks(0.0, span, 8);
    const PenHandle grid = dc.CreatePen(PS_DOT, 1, kPlotGridColour);
    PenHandle kept = dc.SelectPen(grid);
    for (double k : xticks) {
        const int x = static_cast<int>(xOf(k));
        // Ticks on the panel's edges get no grid line, as the frame runs there, but they still get
        // labels below.
        if (x > r.x && x < r.Right()) {
            dc.MoveTo(x, r.y);
            dc.LineTo(x, r.Bottom());
        }
    }
    dc.SelectPen(kept);
    dc.DeletePen(grid);
    for (double k : xticks) {
        const int x = static_cast<int>(xOf(k));
        const std::string label = FormatLabel("%g", k);
        // Moving left by 4 units per character centres a label whose characters are 8 units wide.
        dc.TextOut(x - 4 * static_cast<int>(label.size()), r.Bottom() + 4, label);
        if (data.fs > 0.0) {
            const std::string ms = FormatLabel("%.4g ms", k / data.fs * 1000.0);
            dc.TextOut(x - 4 * static_cast<int>(ms.size()), r.Bottom() + 22, ms);
        }
    }
    DrawValueGrid(dc, r, y, LinearTicks(vr.lo, vr.hi, 8));
    DrawFrame(dc, r);
    dc.TextOut(r.x + 6, r.y + 2, kAmplitudeAxisName);
    dc.TextOut(r.x + r.w / 2 - 44, r.Bottom() + 40, kSampleAxisName);

    // The zero line, then the final value of a step.
    const PenHandle axisPen = dc.CreatePen(PS_SOLID, 1, kPlotGridColour);
    kept = dc.SelectPen(axisPen);
    DrawClippedSegment(dc, r, r.x, y.YOf(0.0), r.Right(), y.YOf(0.0));
    dc.SelectPen(kept);
    dc.DeletePen(axisPen);
    if (data.step) {
        const PenHandle pen = dc.CreatePen(PS_DOT, 1, kFinalValueColour);
        kept = dc.SelectPen(pen);
        DrawClippedSegment(dc, r, r.x, y.YOf(data.finalValue), r.Right(), y.YOf(data.finalValue));
        dc.SelectPen(kept);
        dc.DeletePen(pen);
    }

    const PenHandle pen = dc.CreatePen(PS_SOLID, 1, kTimeResponseColour);
    kept = dc.SelectPen(pen);
    if (n > 2 * static_cast<std::size_t>(r.w)) {
        // One column per pixel: its smallest and largest value, joined to the next.
        const std::size_t columns = static_cast<std::size_t>(r.w) + 1;
        double prevLast = NAN;
        for (std::size_t c = 0; c < columns; ++c) {
            // Integer division shares the samples out without gaps: with n = 1000 and 281 columns,
            // column 1 takes samples 3 to 6 and column 2 starts at 7.
            const std::size_t from = c * n / columns;
            const std::size_t to = std::max(from + 1, (c + 1) * n / columns);
            double cmin = HUGE_VAL;
            double cmax = -HUGE_VAL;
            for (std::size_t k = from; k < to && k < n; ++k) {
                if (std::isfinite(data.values[k])) {
                    cmin = std::min(cmin, data.values[k]);
                    cmax = std::max(cmax, data.values[k]);
                }
            }
            // No finite value was found, so the limits are still crossed. Clearing prevLast leaves
            // a gap instead of a line across the column.
            if (cmin > cmax) {
                prevLast = NAN;
                continue;
            }
            const double x = r.x + static_cast<double>(c);
            if (!std::isnan(prevLast)) {
                // The join runs from the last sample of the previous column to the first of this
                // one, keeping the curve connected between the vertical strokes.
                DrawClippedSegment(dc, r, x - 1.0, y.YOf(prevLast), x, y.YOf(data.values[from]));
            }
            DrawClippedSegment(dc, r, x, y.YOf(cmin), x, y.YOf(cmax));
            prevLast = data.values[std::min(to, n) - 1];
        }
    } else {
        std::vector<double> xs(n);
        std::vector<double> ys(n);
        for (std::size_t k = 0; k < n; ++k) {
            xs[k] = xOf(static_cast<double>(k));
            ys[k] = y.YOf(data.values[k]);
            // A panel 400 wide allows stems for up to 100 samples.
            if (!data.step && n <= static_cast<std::size_t>(r.w) / 4) {
                DrawClippedSegment(dc, r, xs[k], y.YOf(0.0), xs[k], ys[k]);
            }
        }
        DrawClippedPolyline(dc, r, xs, ys);
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
}

} // namespace kestrin
