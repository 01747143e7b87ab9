#pragma once
// The pole-zero chart: the z-plane of stages 0 .. m_nStages - 1 in a square plot area of
// kPoleZeroSide units whose top-left corner is (x0, y0), with the real and imaginary axes
// (dotted) through its centre, the unit circle, each stage's poles as x and zeros as o in a
// colour of its own, a legend "IIR 1" ... "IIR 8" to the right and a title above.
//
// Scale: the centre is z = 0; half the side stands for 1.1 times the largest |re| or |im|
// of any finite root, and for at least 1.1 (so the unit circle always fits with a margin).
// Positions are truncated toward zero after the scale; every finite root lies inside the
// area. Roots at infinity (a0 = 0) and roots that are not numbers are not drawn. The scale
// ("%.2f") is written outside the frame: -extent and +extent under the bottom corners, +extent
// and -extent left of the top and bottom corners.
//
// Roots of one kind that coincide (within 1e-6 times the larger of 1 and their magnitude),
// in one stage or across stages, get their multiplicity written beside the mark: above
// and right of a pole's x, below and right of a zero's o. Each stage's marks are drawn in
// stage order, so a later stage's mark lies over an earlier one's.
//
// Pens: every pen is created, selected, used, the pen selected before is selected back and
// the new one deleted; the frame is drawn in the pen selected when the chart began. Texts
// are drawn in the surface's current font; nothing else of the surface is touched.

#include "AnalysisState.h"
#include "Cascade.h"
#include "DrawingSurface.h"

namespace kestrin {

inline constexpr int kPoleZeroSide = 420;
// Where `kestrin-cli draw poles` puts the plot area on its 720 x 560 picture.
inline constexpr int kPoleZeroX0 = 60;
inline constexpr int kPoleZeroY0 = 70;

inline constexpr ColorRef kPoleZeroGridColour = Rgb(100, 100, 100);
inline constexpr ColorRef kPoleZeroCircleColour = Rgb(128, 128, 128);
inline constexpr ColorRef kStageColours[kStageCount] = {
    Rgb(220, 0, 0),   Rgb(0, 150, 0),   Rgb(0, 0, 230),  Rgb(200, 0, 200),
    Rgb(230, 130, 0), Rgb(0, 160, 170), Rgb(130, 70, 0), Rgb(110, 0, 255),
};
inline constexpr const char* kPoleZeroTitle = "Poles (x) and zeros (o) in the z-plane";

void DrawPoleZero(CDrawingSurface& dc, int x0, int y0, const CAnalysisState& state);
// The same chart of a cascade of any length: past eight sections the colours repeat every
// eight, and each of the eight legend entries names every section of its colour.
void DrawPoleZero(CDrawingSurface& dc, int x0, int y0, const Cascade& cascade);

} // namespace kestrin
