#include "ResponseChart.h"

#include "Coordinate.h"
#include "FormatLabel.h"

#include <array>
#include <cassert>

namespace kestrin {
namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 240;
constexpr int kPhaseZero = 140; // dy of 0 rad
constexpr int kGainRef = 40;    // dy of m_gainOffset dB

using Units = std::array<double, kResponsePointsDrawn>;

void Line(CDrawingSurface& dc, int x0, int y0, int dx1, int dy1, int dx2, int dy2) {
    dc.MoveTo(x0 + dx1, y0 + dy1);
    dc.LineTo(x0 + dx2, y0 + dy2);
}

void HorizontalGridLine(CDrawingSurface& dc, int x0, int y0, int k) {
    Line(dc, x0, y0, 0, 20 * k, kWidth, 20 * k);
}

void VerticalGridLine(CDrawingSurface& dc, int x0, int y0, int k) {
    Line(dc, x0, y0, 36 * k, 0, 36 * k, kHeight);
}

// One curve over points 0..179, each already clamped to finite units above its zero line.
// The 360 rule drops a segment whose end lies at or beyond 360 units; NaN fails that test
// too, and an end too far out for a coordinate drops its segment as well.
void Curve(CDrawingSurface& dc, int x0, int y0, const Units& units, int zeroDy, double step) {
    for (int s = 0; s < kResponsePointsDrawn - 1; ++s) {
        if (!((s + 1) * step < 360.0)) {
            continue;
        }
        const std::optional<int> xa = TruncToCoordinate(s * step);
        const std::optional<int> xb = TruncToCoordinate((s + 1) * step);
        if (!xa || !xb) {
            continue;
        }
        // The clamps keep the units within -200 .. 140, so these conversions are exact.
        dc.MoveTo(x0 + *xa, y0 + zeroDy - static_cast<int>(units[s]));
        dc.LineTo(x0 + *xb, y0 + zeroDy - static_cast<int>(units[s + 1]));
    }
}

} // namespace

void DrawResponse(CDrawingSurface& dc, int x0, int y0, std::span<const double> gainDb,
                  std::span<const double> phaseRad, const CAnalysisState& state) {
    assert(gainDb.size() >= kResponsePointsDrawn && phaseRad.size() >= kResponsePointsDrawn);
    AssertOrigin(x0, y0);

    // 1. Phase axis, each label 8 units above the grid line of its value.
    dc.TextOut(x0 + 350, y0 - 28, "Phase [rad]");
    dc.TextOut(x0 + 370, y0 + 52, "  pi ");
    dc.TextOut(x0 + 370, y0 + 92, " pi/2");
    dc.TextOut(x0 + 370, y0 + 132, "   0 ");
    dc.TextOut(x0 + 370, y0 + 172, "-pi/2");
    dc.TextOut(x0 + 370, y0 + 212, " -pi ");

    // 2. Frequency axis.
    dc.TextOut(x0 - 50, y0 + 250, FormatLabel("%10.3f", 0.0));
    dc.TextOut(x0 + 140, y0 + 250, FormatLabel("%10.3f", state.m_fMax / 2.0));
    dc.TextOut(x0 + 320, y0 + 250, FormatLabel("%10.3f", state.m_fMax));
    dc.TextOut(x0 + 400, y0 + 250, "[Hz]");

    // 3. Grid.
    PenHandle pen = dc.CreatePen(PS_DOT, 1, Rgb(100, 100, 100));
    PenHandle kept = dc.SelectPen(pen);
    for (int k = 0; k <= 12; ++k) {
        HorizontalGridLine(dc, x0, y0, k);
    }
    for (int k = 0; k <= 10; ++k) {
        VerticalGridLine(dc, x0, y0, k);
    }
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // 4. Gain reference line and centre frequency line.
    pen = dc.CreatePen(PS_DOT, 1, Rgb(50, 50, 50));
    kept = dc.SelectPen(pen);
    Line(dc, x0, y0, 0, kGainRef, kWidth, kGainRef);
    Line(dc, x0, y0, 180, 0, 180, kHeight);
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // 5. Frame, in the pen the chart began with.
    HorizontalGridLine(dc, x0, y0, 0);
    HorizontalGridLine(dc, x0, y0, 12);
    VerticalGridLine(dc, x0, y0, 0);
    VerticalGridLine(dc, x0, y0, 10);

    // 6. Phase curve and its legend.
    pen = dc.CreatePen(PS_SOLID, 1, Rgb(0, 255, 0));
    kept = dc.SelectPen(pen);
    Units p{};
    for (int s = 0; s < kResponsePointsDrawn; ++s) {
        p[s] = 25.5 * phaseRad[s];
        if (!(p[s] >= -100.0)) {
            p[s] = -100.0;
        }
        if (p[s] > 140.0) {
            p[s] = 140.0;
        }
    }
    const double step = state.m_fs / state.m_fMax;
    Curve(dc, x0, y0, p, kPhaseZero, step);
    dc.TextOut(x0 + 200, y0 - 40, "Phase");
    Line(dc, x0, y0, 250, -30, 270, -30);
    dc.SelectPen(kept);
    dc.DeletePen(pen);

    // 7. Gain curve, its labels and its legend.
    pen = dc.CreatePen(PS_SOLID, 1, Rgb(255, 0, 0));
    kept = dc.SelectPen(pen);
    const double scale = 200.0 / state.m_gainRange;
    Units g{};
    for (int s = 0; s < kResponsePointsDrawn; ++s) {
        g[s] = (gainDb[s] - state.m_gainOffset) * scale;
        if (!(g[s] >= -200.0)) {
            g[s] = -200.0;
        }
        if (g[s] > 40.0) {
            g[s] = 40.0;
        }
    }
    Curve(dc, x0, y0, g, kGainRef, step);
    dc.TextOut(x0 - 50, y0 - 28, "Gain [dB]");
    dc.TextOut(x0 - 50, y0 - 8, FormatLabel("%5.1f", state.m_gainRange / 5.0 + state.m_gainOffset));
    if (state.m_gainOffset == 0.0) {
        dc.TextOut(x0 - 30, y0 + 32, " 0");
    }
    dc.TextOut(x0 - 60, y0 + 132,
               FormatLabel("%5.1f", (-state.m_gainRange) / 2.0 + state.m_gainOffset));
    dc.TextOut(x0 - 60, y0 + 225, FormatLabel("%5.1f", -state.m_gainRange + state.m_gainOffset));
    dc.TextOut(x0 + 100, y0 - 40, "Gain");
    Line(dc, x0, y0, 140, -30, 160, -30);
    dc.SelectPen(kept);
    dc.DeletePen(pen);
}

} // namespace kestrin
