/*
 * Draws an input and an output trace in two stacked panels over the same stretch of time, each
 * with its grid, selection and cursor. ColumnFrames turns a pixel column into a range of frames,
 * and the trace's summary turns that range into a lowest and highest value, drawn as one vertical
 * stroke. The automatic scale uses the same column mapping, so it is taken from the frames on
 * show. Within a panel the order of drawing is the stacking order: grid, frame, trace, selection,
 * cursor.
 */
#include "WaveView.h"

#include "FormatLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrin {
namespace {

constexpr int kLeftMargin = 90;
constexpr int kRightMargin = 30;
constexpr int kTopMargin = 30;
constexpr int kBottomMargin = 44;
constexpr int kPanelGap = 22;

int Clamp(double y, const PlotRect& r) {
    // The limits are applied while the value is still a double, because converting one outside the
    // range of int is undefined.
    return static_cast<int>(
        std::clamp(y, static_cast<double>(r.y), static_cast<double>(r.Bottom())));
}

// Each panel calls this for its own trace, so under automatic scaling the two panels can have
// different scales and equal heights need not mean equal amplitudes. A trace without a summary,
// without visible frames or with a non-finite extreme falls back to full scale.
ValueRange AmplitudeRange(const WaveTrace& t, const WaveViewData& data, const PlotRect& r) {
    const ValueRange full{-data.fullScale, data.fullScale};
    if (!data.automaticScale || t.summary == nullptr) {
        return full;
    }
    // The visible frames: from the first column's first to the last column's last.
    const std::size_t frames = t.summary->Frames();
    const std::size_t first = ColumnFrames(data.from, data.to, data.rate, 0, r.w, frames).first;
    const std::size_t last =
        ColumnFrames(data.from, data.to, data.rate, r.w - 1, r.w, frames).second;
    const SampleRange s = t.summary->Range(t.samples, first, last);
    if (s.empty || !std::isfinite(s.lo) || !std::isfinite(s.hi)) {
        return full;
    }
    return NiceRange(s.lo, s.hi);
}

void DrawTrace(CDrawingSurface& dc, const PlotRect& r, const WaveTrace& t, const WaveViewData& data,
               const CValueAxis& y, ColorRef colour) {
    if (t.summary == nullptr) {
        return;
    }
    const PenHandle pen = dc.CreatePen(PS_SOLID, 1, colour);
    const PenHandle kept = dc.SelectPen(pen);
    const std::size_t frames = t.summary->Frames();
    bool previous = false;
    double prevLo = 0.0;
    double prevHi = 0.0;
    for (int x = 0; x < r.w; ++x) {
        const auto [first, last] = ColumnFrames(data.from, data.to, data.rate, x, r.w, frames);
        const SampleRange s = t.summary->Range(t.samples, first, last);
        if (s.empty) {
            previous = false;
            continue;
        }
        double lo = s.lo;
        double hi = s.hi;
        if (previous) {
            // Reach the column on the left, so that a steep edge stays one line.
            lo = std::min(lo, prevHi);
            // If the last column covered 0.1 to 0.2 and this one covers 0.5 to 0.6, the stroke is
            // extended down to 0.2 so the two meet. Columns that already overlap are unchanged.
            hi = std::max(hi, prevLo);
        }
        dc.MoveTo(r.x + x, Clamp(y.YOf(hi), r));
        // GDI's LineTo leaves out its end point, so the extra unit draws the lowest pixel and
        // keeps a column with equal extremes visible.
        dc.LineTo(r.x + x, Clamp(y.YOf(lo), r) + 1);
        previous = true;
        // The column's own extremes are stored, not the extended ones, so that an extension does
        // not carry on into later columns.
        prevLo = s.lo;
        prevHi = s.hi;
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
}

void DrawPanel(CDrawingSurface& dc, const PlotRect& r, const WaveTrace& t, const WaveViewData& data,
               const char* name, ColorRef colour, bool withTimeLabels) {
    const ValueRange vr = AmplitudeRange(t, data, r);
    const CValueAxis y(vr.lo, vr.hi, r.y, r.h);
    // The frequency axis class serves as a time axis here, mapping seconds from data.from to
    // data.to across the panel.
    const CFrequencyAxis time(false, data.from, data.to, r.x, r.w);
    // The time grid: linear ticks in seconds.
    const PenHandle grid = dc.CreatePen(PS_DOT, 1, kPlotGridColour);
    const PenHandle kept = dc.SelectPen(grid);
    const std::vector<double> ticks = LinearTicks(data.from, data.to, 8);
    for (double s : ticks) {
        const int x = static_cast<int>(time.XOf(s));
        if (x > r.x && x < r.Right()) {
            dc.MoveTo(x, r.y);
            dc.LineTo(x, r.Bottom());
        }
    }
    dc.SelectPen(kept);
    dc.DeletePen(grid);
    if (withTimeLabels) {
        for (double s : ticks) {
            const int x = static_cast<int>(time.XOf(s));
            const std::string label = ValueLabel(s);
            dc.TextOut(x - 4 * static_cast<int>(label.size()), r.Bottom() + 4, label);
        }
    }
    DrawValueGrid(dc, r, y, LinearTicks(vr.lo, vr.hi, 6));
    DrawFrame(dc, r);
    dc.TextOut(r.x + 6, r.y + 2, name);
    // Returning here also leaves out the selection and the cursor in a panel without samples.
    if (t.summary == nullptr) {
        dc.TextOut(r.x + 6, r.y + 20, "No samples.");
        return;
    }
    DrawTrace(dc, r, t, data, y, colour);

    // The selection: its edges and a band along the top; then the cursor over it.
    if (data.selection) {
        const PenHandle sel = dc.CreatePen(PS_SOLID, 1, kWaveSelectionColour);
        const PenHandle was = dc.SelectPen(sel);
        // The pair may come in either order, so it is sorted before use.
        const double a = std::min(data.selection->first, data.selection->second);
        const double b = std::max(data.selection->first, data.selection->second);
        const double xa =
            std::clamp(time.XOf(a), static_cast<double>(r.x), static_cast<double>(r.Right()));
        const double xb =
            std::clamp(time.XOf(b), static_cast<double>(r.x), static_cast<double>(r.Right()));
        // A selection wholly outside the view has both ends clamped to the same edge and fails
        // both tests. One of zero length inside the view also has xa equal to xb, but the second
        // test keeps it.
        if (xb > xa || (a >= data.from && a <= data.to)) {
            for (int k = 1; k <= 4; ++k) {
                dc.MoveTo(static_cast<int>(xa), r.y + k);
                dc.LineTo(static_cast<int>(xb) + 1, r.y + k);
            }
            for (const double s : {a, b}) {
                // An edge outside the view gets no line: in a view of 2 to 5 s, a selection of 1
                // to 3 s shows its band from the left border and only the edge at 3 s.
                if (s >= data.from && s <= data.to) {
                    const int x = static_cast<int>(time.XOf(s));
                    dc.MoveTo(x, r.y);
                    dc.LineTo(x, r.Bottom());
                }
            }
        }
        dc.SelectPen(was);
        dc.DeletePen(sel);
    }
    if (data.cursor >= data.from && data.cursor <= data.to) {
        const PenHandle cur = dc.CreatePen(PS_SOLID, 1, kWaveCursorColour);
        const PenHandle was = dc.SelectPen(cur);
        const int x = static_cast<int>(time.XOf(data.cursor));
        dc.MoveTo(x, r.y);
        dc.LineTo(x, r.Bottom());
        dc.SelectPen(was);
        dc.DeletePen(cur);
    }
}

} // namespace

// For 800 by 600 the panels are 680 wide and (600 - 30 - 44 - 22) / 2 = 252 high. Both share x and
// width, so a given column is the same time in each.
WaveViewLayout LayoutWaveView(const PlotRect& whole) {
    // The margins give way in a small rectangle, so the panels never leave it.
    const int left = std::min(kLeftMargin, whole.w / 5);
    const int right = std::min(kRightMargin, whole.w / 10);
    const int top = std::min(kTopMargin, whole.h / 10);
    const int bottom = std::min(kBottomMargin, whole.h / 8);
    const int gap = std::min(kPanelGap, whole.h / 20);
    const int w = std::max(1, whole.w - left - right);
    const int h = std::max(1, (whole.h - top - bottom - gap) / 2);
    return {{whole.x + left, whole.y + top, w, h}, {whole.x + left, whole.y + top + h + gap, w, h}};
}

// Returns the first frame of column x and the one past its last. With from 0, to 1, rate 1024 and
// w 256, column 10 gives {40, 44}. Neighbours compute their common edge by the same expression, so
// no frame is lost between them.
std::pair<std::size_t, std::size_t> ColumnFrames(double from, double to, double rate, int x, int w,
                                                 std::size_t frames) {
    const double span = to - from;
    const double t0 = from + span * x / w;
    const double t1 = from + span * (x + 1) / w;
    const double f0 = std::floor(t0 * rate);
    const double f1 = std::floor(t1 * rate);
    const double limit = static_cast<double>(frames);
    const auto first = static_cast<std::size_t>(std::clamp(f0, 0.0, limit));
    auto last = static_cast<std::size_t>(std::clamp(f1, 0.0, limit));
    // Zoomed in, a column can be narrower than a frame and would come out empty, so it repeats the
    // frame it lies in. The other two tests keep columns before time 0 or past the last frame
    // empty.
    if (last <= first && f0 >= 0.0 && first < frames) {
        last = first + 1;
    }
    return {first, last};
}

void DrawWaveView(CDrawingSurface& dc, const PlotRect& whole, const WaveViewData& data) {
    const WaveViewLayout layout = LayoutWaveView(whole);
    dc.TextOut(layout.input.x, whole.y + 6,
               FormatLabel("Wave%s%s, channel %d of %d, %g Hz, %.6g .. %.6g s, %s amplitude",
                           data.name.empty() ? "" : " ", data.name.c_str(), data.channel + 1,
                           data.channels, data.rate, data.from, data.to,
                           data.automaticScale ? "automatic" : "full-scale"));
    DrawPanel(dc, layout.input, data.input, data, kWaveInputName, kWaveInputColour, false);
    // Only the lower panel has time labels, which serve both.
    DrawPanel(dc, layout.output, data.output, data, kWaveOutputName, kWaveOutputColour, true);
    dc.TextOut(layout.output.x + layout.output.w / 2 - 32, layout.output.Bottom() + 22,
               kTimeAxisName);
}

} // namespace kestrin
