#pragma once
// The coefficient table: the five coefficients of all eight stages as text, in two rows of
// four blocks 160 units apart (the second row 130 units below the first), the first value
// line of stage 1 at (x0, y0), and a one-line note at (x0 + 80, y0 + 250).
//
// Each block is a heading "IIR %2d" 20 units above its first line and the lines
// "a0 =%13.9f" ... "b2 =%13.9f", 20 units apart, formatted in the "C" locale and drawn whole
// however wide a value makes them. All eight stages are shown whatever m_nStages says.
// Draws texts only; sets no pen, font or colour.

#include "AnalysisState.h"
#include "DrawingSurface.h"

namespace kestrin {

// The note under the table (UTF-8).
inline constexpr const char* kCoefficientNote =
    "Biquad回路（２次IIRフィルタ）の（最長）８段縦続接続です。";

void DrawCoefficients(CDrawingSurface& dc, int x0, int y0, const CAnalysisState& state);

} // namespace kestrin
