#pragma once
// The frequency-response chart: the cascade's gain (red) and phase (green) from 0 to m_fMax
// over a dotted 360 x 240 grid whose top-left corner is (x0, y0), with phase labels on the
// right, frequency labels below, gain labels on the left and a legend above.
//
// Scales, in logical units with y downward:
// - x of point s: x0 + trunc(s * step), step = m_fs / m_fMax (2.0 while m_fMax = m_fs / 2);
//   a segment whose end would lie at or beyond 360 units is left out;
// - phase: 25.5 units per rad, 0 rad at y0 + 140, clamped to -100 .. +140 units before the
//   truncation (NaN to -100);
// - gain: 200 / m_gainRange units per dB, m_gainOffset at y0 + 40, clamped to -200 .. +40
//   units (NaN to -200).
// Only points 0 to 179 of the two arrays are read. Labels depend on m_fMax, m_gainRange
// and m_gainOffset only, are formatted in the "C" locale and drawn whole however long.
//
// When the x step is NaN (m_fs = 0) or so large or negative that a segment's ends are no
// coordinates, those curve segments are not drawn; grid, frame, labels and legends always
// are. Pens: each colour is created, selected, used, the pen that was selected before is
// selected back and the new pen deleted; the frame is drawn in the pen that was selected
// when the chart began, which is selected again at the end. Nothing else of the surface
// (font, colours, mapping) is touched.

#include "AnalysisState.h"
#include "DrawingSurface.h"

#include <span>

namespace kestrin {

inline constexpr int kResponsePointsDrawn = 180;

// gainDb and phaseRad need at least kResponsePointsDrawn values each.
void DrawResponse(CDrawingSurface& dc, int x0, int y0, std::span<const double> gainDb,
                  std::span<const double> phaseRad, const CAnalysisState& state);

} // namespace kestrin
