#include "ViewPicture.h"

#include "CoefficientTable.h"
#include "ResponseChart.h"
#include "WaveChart.h"

namespace kestrin {

void PaintAnalysisView(CDrawingSurface& dc, CAnalysisState& state) {
    if (state.m_bCoeffLoaded == 0) {
        for (int line = 0; line < 4; ++line) {
            dc.TextOut(50, 50 + 30 * line, kIntroLines[line]);
        }
        return;
    }

    state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    if (state.m_bWaveLoaded != 0) {
        // Out of memory, the filtering keeps the output of an earlier wave; that output is
        // not this wave's, so the chart below then shows no output rather than a wrong one.
        state.FilterWave();
    }

    switch (state.m_nDispMode) {
    case 0:
        DrawResponse(dc, 100, 60, state.m_gainDb, state.m_phaseRad, state);
        break;
    case 1:
        DrawCoefficients(dc, 60, 60, state);
        break;
    default:
        if (state.m_bWaveLoaded != 0) {
            dc.TextOut(280, 70, kInputWaveCaption);
            DrawWave(dc, 80, 160, state.m_pInL.span(), state);
            dc.TextOut(280, 320, kOutputWaveCaption);
            const std::span<const double> output =
                state.HasCurrentOutput() ? state.m_pOutL.span() : std::span<const double>();
            DrawWave(dc, 80, 410, output, state);
        } else {
            dc.TextOut(50, 110, kReadWaveHint);
        }
        break;
    }
}

} // namespace kestrin
