#pragma once
// The pieces the analysis views share: a plot rectangle, the frequency axis (linear or
// logarithmic, in Hz), a value axis, tick values and clipped curves. Everything is drawn
// through CDrawingSurface in logical units; positions are truncated toward zero when they
// become coordinates.
//
// Axes map a value to a double position first; a curve is cut to its plot rectangle in
// doubles (so a zoomed-in curve never asks the surface for a far-away coordinate) and a
// point that is not a finite number breaks the line.

#include "DrawingSurface.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace kestrin {

struct PlotRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Contains(int px, int py) const {
        return px >= x && px <= Right() && py >= y && py <= Bottom();
    }
};

// Hz to x across [x, x + width]: linear from lo to hi, or logarithmic (lo > 0 then).
class CFrequencyAxis {
public:
    CFrequencyAxis(bool log, double lo, double hi, int x, int width);
    double XOf(double hz) const;
    double HzAt(double x) const;
    bool Log() const { return m_log; }
    double Lo() const { return m_lo; }
    double Hi() const { return m_hi; }

private:
    bool m_log;
    double m_lo, m_hi;
    double m_x, m_width;
};

// A value to y across the rectangle's height: lo at the bottom, hi at the top.
class CValueAxis {
public:
    CValueAxis(double lo, double hi, int y, int height);
    double YOf(double v) const;
    double ValueAt(double y) const;
    double Lo() const { return m_lo; }
    double Hi() const { return m_hi; }

private:
    double m_lo, m_hi;
    double m_y, m_height;
};

// Round tick values of a linear range: steps of 1, 2 or 5 times a power of ten, at most
// about maxTicks of them, every tick inside [lo, hi].
std::vector<double> LinearTicks(double lo, double hi, int maxTicks);
// Ticks of a logarithmic frequency range: 1, 2 and 5 times each power of ten inside it
// (only the powers of ten when the range spans more than maxDecades decades).
std::vector<double> LogTicks(double lo, double hi, int maxDecades = 3);
// A frequency label: "20", "150", "1k", "2.5k", "20k", "0.5".
std::string HzLabel(double hz);
// A value label with up to about 4 significant digits: "-120", "0.25", "1.5e-05".
std::string ValueLabel(double v);

// The smallest and the largest finite value added; empty (lo > hi) before any.
struct MinMax {
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    void Add(double v) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    bool Empty() const { return lo > hi; }
};

// A rounded range that holds the finite values given (a little margin, never empty):
// lo and hi of the data, widened to tick steps. Without any finite value: [-1, 1].
struct ValueRange {
    double lo = -1.0;
    double hi = 1.0;
};
ValueRange NiceRange(double lo, double hi);

// The frame of the rectangle in the selected pen.
void DrawFrame(CDrawingSurface& dc, const PlotRect& r);

// The dotted grid and the labels of a frequency axis under the rectangle (labels only when
// withLabels) and of a value axis left of it.
void DrawFrequencyGrid(CDrawingSurface& dc, const PlotRect& r, const CFrequencyAxis& axis,
                       bool withLabels);
void DrawValueGrid(CDrawingSurface& dc, const PlotRect& r, const CValueAxis& axis,
                   const std::vector<double>& ticks);

// The polyline through (xs[i], ys[i]) in the selected pen, cut to the rectangle; a point
// that is not finite breaks the line there.
void DrawClippedPolyline(CDrawingSurface& dc, const PlotRect& r, std::span<const double> xs,
                         std::span<const double> ys);

// One line segment cut to the rectangle (nothing when it lies outside).
void DrawClippedSegment(CDrawingSurface& dc, const PlotRect& r, double x1, double y1, double x2,
                        double y2);

inline constexpr ColorRef kPlotGridColour = Rgb(160, 160, 160);

} // namespace kestrin
