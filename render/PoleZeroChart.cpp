#include "PoleZeroChart.h"

#include "Coordinate.h"
#include "FormatLabel.h"
#include "StageAnalysis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kestrin {
namespace {

constexpr int kHalf = kPoleZeroSide / 2;
constexpr int kMark = 4; // half the size of an x, the radius of an o
constexpr int kCircleSegments = 120;
constexpr int kLegendDx = kPoleZeroSide + 30;
constexpr int kLegendStep = 24;
constexpr double kCoincidence = 1e-6;

// The o: twelve points about the centre, as whole units.
constexpr int kRing[12][2] = {{4, 0},  {3, 2},   {2, 3},   {0, 4},  {-2, 3}, {-3, 2},
                              {-4, 0}, {-3, -2}, {-2, -3}, {0, -4}, {2, -3}, {3, -2}};

struct Point {
    int x, y;
};

struct Root {
    double re, im;
    int stage;
};

bool Drawable(const ComplexRoot& r) {
    return r.finite && std::isfinite(r.re) && std::isfinite(r.im);
}

void CollectRoots(const QuadraticRoots& q, int stage, std::vector<Root>& out) {
    for (int i = 0; i < q.count; ++i) {
        if (Drawable(q.root[i])) {
            out.push_back({q.root[i].re, q.root[i].im, stage});
        }
    }
}

void DrawX(CDrawingSurface& dc, Point p) {
    dc.MoveTo(p.x - kMark, p.y - kMark);
    dc.LineTo(p.x + kMark, p.y + kMark);
    dc.MoveTo(p.x - kMark, p.y + kMark);
    dc.LineTo(p.x + kMark, p.y - kMark);
}

void DrawO(CDrawingSurface& dc, Point p) {
    dc.MoveTo(p.x + kRing[0][0], p.y - kRing[0][1]);
    for (int k = 1; k <= 12; ++k) {
        dc.LineTo(p.x + kRing[k % 12][0], p.y - kRing[k % 12][1]);
    }
}

class CPlane {
public:
    CPlane(int x0, int y0, double extent) : m_x0(x0), m_y0(y0), m_units(kHalf / extent) {}

    // Inside the area by the choice of the extent, so the conversion always succeeds.
    Point At(double re, double im) const {
        const std::optional<int> dx = TruncToCoordinate(kHalf + re * m_units);
        const std::optional<int> dy = TruncToCoordinate(kHalf - im * m_units);
        return {m_x0 + dx.value_or(kHalf), m_y0 + dy.value_or(kHalf)};
    }

private:
    int m_x0, m_y0;
    double m_units; // units per 1 in the z-plane
};

// Groups of coinciding roots of one kind: the first root of each group and its size.
std::vector<std::pair<Root, int>> Coinciding(const std::vector<Root>& roots) {
    std::vector<std::pair<Root, int>> groups;
    for (const Root& r : roots) {
        bool joined = false;
        for (auto& [first, count] : groups) {
            const double scale = std::max({1.0, std::hypot(first.re, first.im)});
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
    return groups;
}

} // namespace

namespace {

void DrawSections(CDrawingSurface& dc, int x0, int y0, std::span<const Biquad> sections) {
    AssertOrigin(x0, y0);
    const int stages = static_cast<int>(sections.size());

    std::vector<Root> poles;
    std::vector<Root> zeros;
    for (int s = 0; s < stages; ++s) {
        const Biquad& q = sections[static_cast<std::size_t>(s)];
        CollectRoots(SolveQuadratic(1.0, q.b1, q.b2), s, poles);
        CollectRoots(SolveQuadratic(q.a0, q.a1, q.a2), s, zeros);
    }
    double largest = 1.0;
    for (const std::vector<Root>* list : {&poles, &zeros}) {
        for (const Root& r : *list) {
            largest = std::max({largest, std::fabs(r.re), std::fabs(r.im)});
        }
    }
    double extent = largest * 1.1;
    if (!std::isfinite(extent)) {
        extent = DBL_MAX;
    }
    const CPlane plane(x0, y0, extent);

    // Title, axis names, and the scale outside the frame where no root can hide it: the
    // real range below the bottom edge, the imaginary range left of the left edge.
    dc.TextOut(x0, y0 - 40, kPoleZeroTitle);
    dc.TextOut(x0 + kPoleZeroSide + 6, y0 + kHalf - 8, "Re");
    dc.TextOut(x0 + kHalf + 6, y0 - 18, "Im");
    const std::string plus = FormatLabel("%.2f", extent);
    const std::string minus = FormatLabel("%.2f", -extent);
    dc.TextOut(x0, y0 + kPoleZeroSide + 4, minus);
    dc.TextOut(x0 + kPoleZeroSide - 40, y0 + kPoleZeroSide + 4, plus);
    dc.TextOut(x0 - 50, y0, plus);
    dc.TextOut(x0 - 50, y0 + kPoleZeroSide - 16, minus);

    // Axes through z = 0.
    PenHandle pen = dc.CreatePen(PS_DOT, 1, kPoleZeroGridColour);
    PenHandle kept = dc.SelectPen(pen);
    dc.MoveTo(x0, y0 + kHalf);
    dc.LineTo(x0 + kPoleZeroSide, y0 + kHalf);
    dc.MoveTo(x0 + kHalf, y0);
    dc.LineTo(x0 + kHalf, y0 + kPoleZeroSide);
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // The unit circle.
    pen = dc.CreatePen(PS_SOLID, 1, kPoleZeroCircleColour);
    kept = dc.SelectPen(pen);
    const Point start = plane.At(1.0, 0.0);
    dc.MoveTo(start.x, start.y);
    for (int k = 1; k <= kCircleSegments; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / kCircleSegments;
        const Point p = k == kCircleSegments ? start : plane.At(std::cos(angle), std::sin(angle));
        dc.LineTo(p.x, p.y);
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // Frame, in the pen the chart began with.
    dc.MoveTo(x0, y0);
    dc.LineTo(x0 + kPoleZeroSide, y0);
    dc.MoveTo(x0, y0 + kPoleZeroSide);
    dc.LineTo(x0 + kPoleZeroSide, y0 + kPoleZeroSide);
    dc.MoveTo(x0, y0);
    dc.LineTo(x0, y0 + kPoleZeroSide);
    dc.MoveTo(x0 + kPoleZeroSide, y0);
    dc.LineTo(x0 + kPoleZeroSide, y0 + kPoleZeroSide);

    // Each stage in its colour: its marks and its legend entry.
    for (int s = 0; s < stages; ++s) {
        pen = dc.CreatePen(PS_SOLID, 1, kStageColours[s % kStageCount]);
        kept = dc.SelectPen(pen);
        for (const Root& r : poles) {
            if (r.stage == s) {
                DrawX(dc, plane.At(r.re, r.im));
            }
        }
        for (const Root& r : zeros) {
            if (r.stage == s) {
                DrawO(dc, plane.At(r.re, r.im));
            }
        }
        if (s < kStageCount) {
            // Past eight sections the colours repeat: one entry names every section of its
            // colour ("IIR 1, 9").
            std::string names = "IIR " + std::to_string(s + 1);
            for (int t = s + kStageCount; t < stages; t += kStageCount) {
                names += ", " + std::to_string(t + 1);
            }
            const int lx = x0 + kLegendDx;
            const int ly = y0 + kLegendStep * s;
            if (stages > kStageCount) {
                // The marks first, where names of any length leave them in one column.
                DrawX(dc, {lx + 8, ly + 8});
                DrawO(dc, {lx + 24, ly + 8});
                dc.TextOut(lx + 40, ly, names);
            } else {
                dc.TextOut(lx, ly, names);
                DrawX(dc, {lx + 60, ly + 8});
                DrawO(dc, {lx + 76, ly + 8});
            }
        }
        dc.SelectPen(kept);
        dc.DeletePen(pen);
    }

    // Multiplicities of coinciding roots.
    for (const auto& [r, count] : Coinciding(poles)) {
        if (count > 1) {
            const Point p = plane.At(r.re, r.im);
            dc.TextOut(p.x + kMark + 2, p.y - kMark - 16, std::to_string(count));
        }
    }
    for (const auto& [r, count] : Coinciding(zeros)) {
        if (count > 1) {
            const Point p = plane.At(r.re, r.im);
            dc.TextOut(p.x + kMark + 2, p.y + kMark + 1, std::to_string(count));
        }
    }
}

} // namespace

void DrawPoleZero(CDrawingSurface& dc, int x0, int y0, const CAnalysisState& state) {
    const int stages = std::clamp(state.m_nStages, 0, kStageCount);
    std::vector<Biquad> sections;
    sections.reserve(static_cast<std::size_t>(stages));
    for (int s = 0; s < stages; ++s) {
        sections.push_back(
            {state.m_a0[s], state.m_a1[s], state.m_a2[s], state.m_b1[s], state.m_b2[s]});
    }
    DrawSections(dc, x0, y0, sections);
}

void DrawPoleZero(CDrawingSurface& dc, int x0, int y0, const Cascade& cascade) {
    DrawSections(dc, x0, y0, cascade.Sections());
}

} // namespace kestrin
