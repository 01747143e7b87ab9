/*
 * Draws a zoomable picture of poles and zeros in the z-plane. FitPlaneWindow chooses a window from
 * the roots, CPlaneMapping places a square in the rectangle and converts between window and
 * drawing units, and DrawPoleZeroView paints from that mapping. The paint goes from back to front:
 * grid, axes, unit circle, frame, zeros, poles, multiplicities and legend. Lines are clipped to
 * the square, while marks are dropped whole when their centre lies outside it. Nothing is kept
 * between paints. The window's half must be above zero, because the mapping divides by it.
 */
#include "PoleZeroView.h"

#include "Coordinate.h"
#include "FormatLabel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace kestrin {
namespace {

constexpr int kMargin = 70;
constexpr int kLegendWidth = 260;
// Half the size of an x, equal to the radius of the points in DrawO. The offsets of the counts are
// derived from it too.
constexpr int kMark = 4;
constexpr double kCoincidence = 1e-6;

// The flag and the values are tested separately, so a root marked finite that still holds a NaN or
// an infinity is left out of the fit, the marks and the counts.
bool Drawable(const ComplexRoot& r) {
    return r.finite && std::isfinite(r.re) && std::isfinite(r.im);
}

void DrawX(CDrawingSurface& dc, int x, int y) {
    dc.MoveTo(x - kMark, y - kMark);
    dc.LineTo(x + kMark, y + kMark);
    dc.MoveTo(x - kMark, y + kMark);
    dc.LineTo(x + kMark, y - kMark);
}

void DrawO(CDrawingSurface& dc, int x, int y) {
    // Offsets have im upwards, so y is subtracted below. The index is taken modulo 12, which makes
    // the last step, k = 12, return to the first point and close the ring.
    constexpr int kRing[12][2] = {{4, 0},  {3, 2},   {2, 3},   {0, 4},  {-2, 3}, {-3, 2},
                                  {-4, 0}, {-3, -2}, {-2, -3}, {0, -4}, {2, -3}, {3, -2}};
    dc.MoveTo(x + kRing[0][0], y - kRing[0][1]);
    for (int k = 1; k <= 12; ++k) {
        dc.LineTo(x + kRing[k % 12][0], y - kRing[k % 12][1]);
    }
}

// The mark's position, when it is inside the square.
std::optional<std::pair<int, int>> MarkAt(const CPlaneMapping& m, const ComplexRoot& r) {
    if (!Drawable(r)) {
        return std::nullopt;
    }
    const double x = m.XOf(r.re);
    const double y = m.YOf(r.im);
    const PlotRect& s = m.Square();
    // Written as a negated "inside" test so that a NaN position is refused as well. It has to come
    // before the casts, since converting a double outside int's range is undefined.
    if (!(x >= s.x && x <= s.Right() && y >= s.y && y <= s.Bottom())) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(x), static_cast<int>(y)};
}

// Writes the multiplicity of coinciding roots of one kind, with dy setting the text above or below
// the mark. Roots out of view still count, but a group's number appears only when its first root
// is in view.
void DrawCounts(CDrawingSurface& dc, const CPlaneMapping& m, std::span<const ComplexRoot> roots,
                int dy) {
    std::vector<std::pair<ComplexRoot, int>> groups;
    for (const ComplexRoot& r : roots) {
        if (!Drawable(r)) {
            continue;
        }
        bool joined = false;
        for (auto& [first, count] : groups) {
            // The tolerance is absolute up to magnitude 1 and relative beyond it: 1e-6 for a root
            // at 0.5, 1e-4 for one at 100. Each root is compared with a group's first member only,
            // so a group cannot creep along a chain of near neighbours.
            const double scale = std::max(1.0, std::hypot(first.re, first.im));
            if (std::hypot(r.re - first.re, r.im - first.im) <= kCoincidence * scale) {
                ++count;
                joined = true;
                break;
            }
        }
        if (!joined) {
            groups.emplace_back(r, 1);
        }
    }
    for (const auto& [r, count] : groups) {
        if (count > 1) {
            if (const auto p = MarkAt(m, r)) {
                dc.TextOut(p->first + kMark + 2, p->second + dy, std::to_string(count));
            }
        }
    }
}

} // namespace

// The limits themselves count as on the circle: only a radius beyond 1 + kUnitCircleTolerance, or
// one that is not finite, gets the unstable colour.
ColorRef PoleColour(double radius) {
    if (!std::isfinite(radius) || radius > 1.0 + kUnitCircleTolerance) {
        return kUnstablePoleColour;
    }
    return radius >= 1.0 - kUnitCircleTolerance ? kMarginalPoleColour : kStablePoleColour;
}

PlaneWindow FitPlaneWindow(std::span<const ComplexRoot> poles, std::span<const ComplexRoot> zeros) {
    // Starting at 1 keeps the unit circle in the window even without roots: half is then 1.15, and
    // a largest part of 2 gives 2.3.
    double largest = 1.0;
    for (std::span<const ComplexRoot> list : {poles, zeros}) {
        for (const ComplexRoot& r : list) {
            if (Drawable(r)) {
                largest = std::max({largest, std::fabs(r.re), std::fabs(r.im)});
            }
        }
    }
    const double half = largest * 1.15;
    return {0.0, 0.0, std::isfinite(half) ? half : 1e300};
}

CPlaneMapping::CPlaneMapping(const PlotRect& whole, const PlaneWindow& window) : m_window(window) {
    // The legend takes the right, the labels a margin; in a small rectangle they give way.
    const int margin = std::min(kMargin, std::min(whole.w, whole.h) / 6);
    const int legend = std::min(kLegendWidth, whole.w / 3);
    // For a 1000 x 600 rectangle the margin is 70 and the legend 260, so the side is min(600, 460)
    // = 460. That leaves 140 spare, and the square starts 70 + 70 from the left. The minimum of 1
    // keeps ReAt and ImAt from dividing by zero.
    const int side = std::max(1, std::min(whole.w - legend - 2 * margin, whole.h - 2 * margin));
    // In a wide rectangle the square and its legend stand in the middle.
    const int spare = std::max(0, whole.w - 2 * margin - legend - side);
    m_square = {whole.x + margin + spare / 2, whole.y + margin, side, side};
}

// The window's left edge maps to the square's left edge and its right edge to Right(). With cre 0,
// half 1.25 and a side of 460, re = 1 falls 0.9 * 460 = 414 units in. The result stays a double
// and may lie far outside the square, so callers clip or test it before converting to int.
double CPlaneMapping::XOf(double re) const {
    return m_square.x + m_square.w * ((re - (m_window.cre - m_window.half)) / (2 * m_window.half));
}
// Measured down from the window's top, because im grows upwards and y downwards.
double CPlaneMapping::YOf(double im) const {
    return m_square.y + m_square.h * (((m_window.cim + m_window.half) - im) / (2 * m_window.half));
}
// Inverse of XOf, as ImAt is of YOf; a change to one of a pair must be made in the other.
double CPlaneMapping::ReAt(double x) const {
    return m_window.cre - m_window.half + (x - m_square.x) / m_square.w * 2 * m_window.half;
}
double CPlaneMapping::ImAt(double y) const {
    return m_window.cim + m_window.half - (y - m_square.y) / m_square.h * 2 * m_window.half;
}

void DrawPoleZeroView(CDrawingSurface& dc, const PlotRect& whole,
                      std::span<const ComplexRoot> poles, std::span<const ComplexRoot> zeros,
                      const PlaneWindow& window) {
    const CPlaneMapping m(whole, window);
    const PlotRect& s = m.Square();
    const double lo = window.cre - window.half;
    const double hi = window.cre + window.half;
    const double ilo = window.cim - window.half;
    const double ihi = window.cim + window.half;

    dc.TextOut(s.x, whole.y + 6,
               FormatLabel("%s, centre %.6g%+.6gj, width %.3g", kPoleZeroViewTitle, window.cre,
                           window.cim, 2 * window.half));

    // Grid and tick labels: Re under the square, Im left of it.
    const std::vector<double> reTicks = LinearTicks(lo, hi, 6);
    const std::vector<double> imTicks = LinearTicks(ilo, ihi, 6);
    PenHandle pen = dc.CreatePen(PS_DOT, 1, kPlotGridColour);
    PenHandle kept = dc.SelectPen(pen);
    for (double v : reTicks) {
        DrawClippedSegment(dc, s, m.XOf(v), s.y, m.XOf(v), s.Bottom());
    }
    for (double v : imTicks) {
        DrawClippedSegment(dc, s, s.x, m.YOf(v), s.Right(), m.YOf(v));
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
    for (double v : reTicks) {
        const std::string label = ValueLabel(v);
        // The shift assumes about 8 units a character: a three-character label moves 12 left to
        // stand centred under its tick. The Im labels below move by the full width plus 8, so they
        // end just short of the square.
        dc.TextOut(static_cast<int>(m.XOf(v)) - 4 * static_cast<int>(label.size()), s.Bottom() + 4,
                   label);
    }
    for (double v : imTicks) {
        const std::string label = ValueLabel(v);
        dc.TextOut(s.x - 8 - 8 * static_cast<int>(label.size()), static_cast<int>(m.YOf(v)) - 8,
                   label);
    }
    dc.TextOut(s.x + s.w / 2 - 8, s.Bottom() + 22, "Re");
    dc.TextOut(s.x - 60, s.y - 22, "Im");

    // The axes through z = 0, where they are in view.
    pen = dc.CreatePen(PS_SOLID, 1, kPlotGridColour);
    kept = dc.SelectPen(pen);
    DrawClippedSegment(dc, s, s.x, m.YOf(0.0), s.Right(), m.YOf(0.0));
    DrawClippedSegment(dc, s, m.XOf(0.0), s.y, m.XOf(0.0), s.Bottom());
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // The visible arc of the unit circle: the square lies within half * sqrt 2 of its centre,
    // so seen from z = 0 it covers at most asin(that / |centre|) either side of the centre's
    // angle.
    const double reach = window.half * std::numbers::sqrt2;
    const double distance = std::hypot(window.cre, window.cim);
    // Skips the arc when the disc of radius reach about the window's centre cannot touch the unit
    // circle, either lying wholly outside it or wholly within it.
    if (distance - reach <= 1.0 && distance + reach >= 1.0) {
        const double middle = std::atan2(window.cim, window.cre);
        // When z = 0 lies within reach of the centre, the window may be seen from any direction,
        // so the whole circle is walked.
        const double spread =
            distance > reach ? std::asin(std::min(1.0, reach / distance)) : std::numbers::pi;
        const double unitsPerRadian = s.w / (2 * window.half); // units per 1 of the plane
        // At least 64 steps, and more where they would exceed two units. In a 460-unit square with
        // half 1.25, one radian is 184 units, so the full circle takes ceil(2 pi * 92) = 579
        // steps. The cap in the next line bounds the loop.
        const double step = std::min(2.0 * spread / 64.0, 2.0 / unitsPerRadian);
        const int count = static_cast<int>(std::min(200000.0, std::ceil(2.0 * spread / step)));
        pen = dc.CreatePen(PS_SOLID, 1, kUnitCircleColour);
        kept = dc.SelectPen(pen);
        double px = m.XOf(std::cos(middle - spread));
        double py = m.YOf(std::sin(middle - spread));
        for (int k = 1; k <= count; ++k) {
            // Computed from k rather than by adding up steps, so rounding does not accumulate and
            // the last point falls at middle + spread.
            const double a = middle - spread + 2.0 * spread * k / count;
            const double x = m.XOf(std::cos(a));
            const double y = m.YOf(std::sin(a));
            DrawClippedSegment(dc, s, px, py, x, y);
            px = x;
            py = y;
        }
        dc.SelectPen(kept);
        dc.DeletePen(pen);
    }
    DrawFrame(dc, s);

    // Zeros, then poles over them, each pole in the colour of its stability.
    pen = dc.CreatePen(PS_SOLID, 1, kZeroColour);
    kept = dc.SelectPen(pen);
    for (const ComplexRoot& r : zeros) {
        if (const auto p = MarkAt(m, r)) {
            DrawO(dc, p->first, p->second);
        }
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);
    // One pass and one pen for each colour PoleColour can return, so a pole is drawn in just one
    // pass. Poles outside the circle come last and lie over the others.
    for (ColorRef colour : {kStablePoleColour, kMarginalPoleColour, kUnstablePoleColour}) {
        pen = dc.CreatePen(PS_SOLID, 1, colour);
        kept = dc.SelectPen(pen);
        for (const ComplexRoot& r : poles) {
            if (PoleColour(std::hypot(r.re, r.im)) != colour) {
                continue;
            }
            if (const auto p = MarkAt(m, r)) {
                DrawX(dc, p->first, p->second);
            }
        }
        dc.SelectPen(kept);
        dc.DeletePen(pen);
    }
    // Pole counts go above the mark and zero counts below, so both stay readable where a pole and
    // a zero coincide.
    DrawCounts(dc, m, poles, -kMark - 16);
    DrawCounts(dc, m, zeros, kMark + 1);

    // Legend.
    const int lx = s.Right() + 30;
    int ly = s.y;
    const struct {
        ColorRef colour;
        bool pole;
        const char* text;
    } legend[] = {
        {kStablePoleColour, true, "pole inside the unit circle"},
        {kMarginalPoleColour, true, "pole on the unit circle"},
        {kUnstablePoleColour, true, "pole outside the unit circle"},
        {kZeroColour, false, "zero"},
    };
    for (const auto& entry : legend) {
        pen = dc.CreatePen(PS_SOLID, 1, entry.colour);
        kept = dc.SelectPen(pen);
        if (entry.pole) {
            DrawX(dc, lx + 6, ly + 8);
        } else {
            DrawO(dc, lx + 6, ly + 8);
        }
        dc.SelectPen(kept);
        dc.DeletePen(pen);
        dc.TextOut(lx + 20, ly, entry.text);
        ly += 24;
    }
}

} // namespace kestrin
