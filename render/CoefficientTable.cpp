/*
 * Writes the stages' coefficients as text blocks at fixed offsets from an origin, then the note
 * below them.
 */
#include "CoefficientTable.h"

#include "Coordinate.h"
#include "FormatLabel.h"

namespace kestrin {

void DrawCoefficients(CDrawingSurface& dc, int x0, int y0, const CAnalysisState& state) {
    AssertOrigin(x0, y0);
    for (int i = 0; i < kStageCount; ++i) {
        // Stages 5 to 8 start again at the left edge, in the second row: i = 5 gives 160 * 5 - 640
        // = 160, under stage 2.
        const int dx = i < 4 ? 160 * i : 160 * i - 640;
        const int dy = i < 4 ? 0 : 130;
        const int x = x0 + dx;
        const int y = y0 + dy;
        dc.TextOut(x, y - 20, FormatLabel("IIR %2d", i + 1));
        dc.TextOut(x, y, FormatLabel("a0 =%13.9f", state.m_a0[i]));
        dc.TextOut(x, y + 20, FormatLabel("a1 =%13.9f", state.m_a1[i]));
        dc.TextOut(x, y + 40, FormatLabel("a2 =%13.9f", state.m_a2[i]));
        dc.TextOut(x, y + 60, FormatLabel("b1 =%13.9f", state.m_b1[i]));
        dc.TextOut(x, y + 80, FormatLabel("b2 =%13.9f", state.m_b2[i]));
    }
    dc.TextOut(x0 + 80, y0 + 250, kCoefficientNote);
}

} // namespace kestrin
