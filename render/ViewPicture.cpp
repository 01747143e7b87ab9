#include "ViewPicture.h"

#include "CoefficientTable.h"
#include "FormatLabel.h"
#include "ResponseChart.h"
#include "WaveChart.h"

#include <utility>

namespace kestrin {

std::string LongCascadeLine(int sections) {
    return FormatLabel("このフィルタは %d 段で、この表示は 8 段までです。「解析」の表示、入出力特性"
                       "と「Wave書き込み」は %d 段すべてを使います。",
                       sections, sections);
}

void PaintAnalysisView(CDrawingSurface& dc, CAnalysisState& state) {
    if (state.m_bCoeffLoaded == 0) {
        for (int line = 0; line < 4; ++line) {
            dc.TextOut(50, 50 + 30 * line, kIntroLines[line]);
        }
        return;
    }

    const bool drawsWaves = state.m_nDispMode != 0 && state.m_nDispMode != 1;
    const int sections = state.Cascade().count;
    // Eight of the sections drawn would look like the whole filter: the line says why there
    // is no picture and where the whole of it is shown.
    const bool tooLong = sections > kStageCount && !drawsWaves;
    if (!tooLong) {
        state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    }
    if (state.m_bWaveLoaded != 0) {
        // Only what this picture draws is filtered: the head of the first channel for the
        // wave display, nothing for the others. Nothing in the program reads the rest (the
        // writer filters the input itself), but the writer takes the cascade of this
        // filtering, so it runs for every picture. Out of memory, the filtering keeps the
        // output of an earlier wave; that output is not this wave's, so the chart below then
        // shows no output rather than a wrong one.
        state.FilterWaveForPicture(drawsWaves ? WaveSamplesRead(state) : 0);
    }
    if (tooLong) {
        dc.TextOut(50, 50, LongCascadeLine(sections));
        return;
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
            DrawWave(dc, 80, 160, std::as_const(state).m_pInL.span(), state);
            dc.TextOut(280, 320, kOutputWaveCaption);
            // The filtered head, at least WaveSamplesRead samples: the chart reads no more.
            DrawWave(dc, 80, 410, state.FilteredHead(), state);
        } else {
            dc.TextOut(50, 110, kReadWaveHint);
        }
        break;
    }
}

void PaintLongerCascadeLine(CDrawingSurface& dc, std::size_t sections) {
    dc.TextOut(50, 50, LongCascadeLine(static_cast<int>(sections)));
}

} // namespace kestrin
