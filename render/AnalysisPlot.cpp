/*
 * Turns frequencies and values into plot positions, chooses round ticks and ranges, and draws
 * grids, labels and curves inside a rectangle. The axis classes hold only their limits and
 * placement and convert in doubles both ways; drawing code truncates to whole coordinates as the
 * last step. Data limits can pass through NiceRange to become a value axis, whose ticks the caller
 * hands to DrawValueGrid, while DrawFrequencyGrid picks its own ticks from its axis. Curves go
 * segment by segment through one clipping routine. Frames and curves use the pen already selected;
 * the grids bring their own and put the previous one back.
 */
#include "AnalysisPlot.h"

#include "Coordinate.h"
#include "FormatLabel.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

// A log request with lo at or below zero, or hi not above lo, falls back to linear. Log() reports
// this effective choice, which is what the grid uses to choose its ticks.
CFrequencyAxis::CFrequencyAxis(bool log, double lo, double hi, int x, int width)
    : m_log(log && lo > 0.0 && hi > lo), m_lo(lo), m_hi(hi), m_x(x), m_width(width) {}

// On a log axis equal ratios take equal widths: with lo 20, hi 20000 and width 300, 200 Hz lies
// 100 units from the left. Frequencies outside the limits give positions outside the plot, and
// negative ones NaN.
double CFrequencyAxis::XOf(double hz) const {
    if (m_log) {
        if (!(hz > 0.0)) {
            // Zero Hz lies infinitely far left of a log axis: a point that is not drawn.
            return hz == 0.0 ? -HUGE_VAL : NAN;
        }
        return m_x + m_width * (std::log(hz / m_lo) / std::log(m_hi / m_lo));
    }
    return m_x + m_width * ((hz - m_lo) / (m_hi - m_lo));
}

double CFrequencyAxis::HzAt(double x) const {
    const double t = (x - m_x) / m_width;
    if (m_log) {
        return m_lo * std::pow(m_hi / m_lo, t);
    }
    return m_lo + t * (m_hi - m_lo);
}

CValueAxis::CValueAxis(double lo, double hi, int y, int height)
    : m_lo(lo), m_hi(hi), m_y(y), m_height(height) {}

// Measured down from hi because y grows downward: for -120 to 0 over 240 units, -30 lands 60 units
// below the top.
double CValueAxis::YOf(double v) const {
    return m_y + m_height * ((m_hi - v) / (m_hi - m_lo));
}

double CValueAxis::ValueAt(double y) const {
    return m_hi - (y - m_y) / m_height * (m_hi - m_lo);
}

namespace {

// Picks the smallest 1, 2, 5 or 10 times a power of ten that is not below span / maxTicks. A span
// of 100 with 8 ticks gives raw 12.5 and power 10, so the step is 20.
double TickStep(double span, int maxTicks) {
    const double raw = span / std::max(1, maxTicks);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

} // namespace

std::vector<double> LinearTicks(double lo, double hi, int maxTicks) {
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
        return ticks;
    }
    const double step = TickStep(hi - lo, maxTicks);
    // The difference of two finite limits can still overflow to infinity, which would give an
    // infinite step.
    if (!(step > 0.0) || !std::isfinite(step)) {
        return ticks;
    }
    // Each tick is k * step, not a running sum, so rounding errors do not build up. The small
    // slack keeps a tick that rounding puts just above hi.
    for (double k = std::ceil(lo / step); k * step <= hi + step * 1e-9 && ticks.size() < 64; ++k) {
        const double v = k * step;
        // A tick at a rounding error's distance from zero is zero.
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

std::vector<double> LogTicks(double lo, double hi, int maxDecades) {
    std::vector<double> ticks;
    if (!(lo > 0.0) || !(hi > lo) || !std::isfinite(hi)) {
        return ticks;
    }
    const bool onlyDecades = std::log10(hi / lo) > maxDecades;
    // Starts at the power of ten at or below lo, since its multiples may already be in range: for
    // lo = 20, 10 is dropped but 20 and 50 are kept.
    for (double decade = std::pow(10.0, std::floor(std::log10(lo)));
         decade <= hi && ticks.size() < 64; decade *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (onlyDecades && m != 1.0) {
                continue;
            }
            const double v = m * decade;
            if (v >= lo * (1 - 1e-12) && v <= hi * (1 + 1e-12)) {
                ticks.push_back(v);
            }
        }
    }
    return ticks;
}

std::string HzLabel(double hz) {
    if (std::fabs(hz) >= 1000.0) {
        return FormatLabel("%gk", hz / 1000.0);
    }
    return FormatLabel("%g", hz);
}

std::string ValueLabel(double v) {
    return FormatLabel("%.4g", v);
}

// Rounds outward to whole steps: -0.3 to 1.05 gives a step of 0.2 and the range -0.4 to 1.2. An
// empty MinMax has infinite limits and so gets the default range.
ValueRange NiceRange(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        return {};
    }
    // A flat curve would give a zero step and a division by it below. Two limits of 5 are padded
    // to 4.5 and 5.5, then rounded to 4.4 and 5.6.
    if (hi - lo < 1e-12 * std::max(1.0, std::fabs(hi))) {
        const double pad = std::max(1e-6, std::fabs(hi) * 0.1);
        lo -= pad;
        hi += pad;
    }
    const double step = TickStep(hi - lo, 8);
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step};
}

void DrawFrame(CDrawingSurface& dc, const PlotRect& r) {
    dc.MoveTo(r.x, r.y);
    dc.LineTo(r.Right(), r.y);
    dc.LineTo(r.Right(), r.Bottom());
    dc.LineTo(r.x, r.Bottom());
    dc.LineTo(r.x, r.y);
}

void DrawClippedSegment(CDrawingSurface& dc, const PlotRect& r, double x1, double y1, double x2,
                        double y2) {
    // Liang-Barsky against the rectangle; the coordinates stay doubles until the end.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // Edges in the order left, right, top, bottom. A negative p means the segment enters across
    // that edge and raises t0; a positive one means it leaves and lowers t1. From x = -50 to 150
    // against 0 to 100, t0 becomes 0.25 and t1 0.75.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - r.x, r.Right() - x1, y1 - r.y, r.Bottom() - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, so there is no crossing to divide for: the segment is either
        // wholly outside it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (!(t0 <= t1)) {
        return;
    }
    const std::optional<int> ax = TruncToCoordinate(x1 + t0 * dx);
    const std::optional<int> ay = TruncToCoordinate(y1 + t0 * dy);
    const std::optional<int> bx = TruncToCoordinate(x1 + t1 * dx);
    const std::optional<int> by = TruncToCoordinate(y1 + t1 * dy);
    if (!ax || !ay || !bx || !by) {
        return;
    }
    dc.MoveTo(*ax, *ay);
    dc.LineTo(*bx, *by);
}

void DrawClippedPolyline(CDrawingSurface& dc, const PlotRect& r, std::span<const double> xs,
                         std::span<const double> ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    for (std::size_t i = 1; i < n; ++i) {
        // An infinite value (a gain of -inf at a zero) goes as far as the edge: the curve
        // dives to the frame instead of stopping short of it.
        const auto usable = [](double v) { return !std::isnan(v); };
        // A NaN point drops both segments that touch it, and the curve resumes at the next usable
        // pair.
        if (!usable(xs[i - 1]) || !usable(ys[i - 1]) || !usable(xs[i]) || !usable(ys[i])) {
            continue;
        }
        // Infinite ends would turn the clipping arithmetic into NaN. One unit beyond the edge is
        // enough for the cut to land on the edge itself.
        const auto clampInf = [](double v, double lo, double hi) {
            return std::isinf(v) ? (v < 0 ? lo : hi) : v;
        };
        const double x1 = clampInf(xs[i - 1], r.x - 1.0, r.Right() + 1.0);
        const double x2 = clampInf(xs[i], r.x - 1.0, r.Right() + 1.0);
        const double y1 = clampInf(ys[i - 1], r.y - 1.0, r.Bottom() + 1.0);
        const double y2 = clampInf(ys[i], r.y - 1.0, r.Bottom() + 1.0);
        DrawClippedSegment(dc, r, x1, y1, x2, y2);
    }
}

void DrawFrequencyGrid(CDrawingSurface& dc, const PlotRect& r, const CFrequencyAxis& axis,
                       bool withLabels) {
    const std::vector<double> ticks =
        axis.Log() ? LogTicks(axis.Lo(), axis.Hi()) : LinearTicks(axis.Lo(), axis.Hi(), 8);
    const PenHandle pen = dc.CreatePen(PS_DOT, 1, kPlotGridColour);
    const PenHandle kept = dc.SelectPen(pen);
    for (double hz : ticks) {
        const std::optional<int> x = TruncToCoordinate(axis.XOf(hz));
        // Lines on the frame itself are skipped, while the label loop includes both edges so that
        // the end ticks are still labelled.
        if (x && *x > r.x && *x < r.Right()) {
            dc.MoveTo(*x, r.y);
            dc.LineTo(*x, r.Bottom());
        }
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
    if (!withLabels) {
        return;
    }
    for (double hz : ticks) {
        const std::optional<int> x = TruncToCoordinate(axis.XOf(hz));
        if (x && *x >= r.x && *x <= r.Right()) {
            const std::string label = HzLabel(hz);
            // Centres the label by counting 8 units per character: "2.5k" starts 16 units left of
            // its tick.
            dc.TextOut(*x - 4 * static_cast<int>(label.size()), r.Bottom() + 4, label);
        }
    }
}

void DrawValueGrid(CDrawingSurface& dc, const PlotRect& r, const CValueAxis& axis,
                   const std::vector<double>& ticks) {
    const PenHandle pen = dc.CreatePen(PS_DOT, 1, kPlotGridColour);
    const PenHandle kept = dc.SelectPen(pen);
    for (double v : ticks) {
        const std::optional<int> y = TruncToCoordinate(axis.YOf(v));
        if (y && *y > r.y && *y < r.Bottom()) {
            dc.MoveTo(r.x, *y);
            dc.LineTo(r.Right(), *y);
        }
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
    for (double v : ticks) {
        const std::optional<int> y = TruncToCoordinate(axis.YOf(v));
        if (y && *y >= r.y && *y <= r.Bottom()) {
            const std::string label = ValueLabel(v);
            // Counts 8 units per character plus a gap of 8, so "-120" starts 40 units left of the
            // frame and longer labels reach further left.
            dc.TextOut(r.x - 8 - 8 * static_cast<int>(label.size()), *y - 8, label);
        }
    }
}

} // namespace kestrin
