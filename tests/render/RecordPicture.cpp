// kestrin_record_picture: the view's picture for a state, as the recording surface saw it,
// one operation a line. The state is set as the window's commands set it, so that an
// independent implementation of the charts can be compared with it operation by operation.
//
// Usage: kestrin_record_picture MODE COEFF WAVE FS GAIN_RANGE GAIN_OFFSET [page]
// COEFF and WAVE are paths or "-" for none; FS, GAIN_RANGE, GAIN_OFFSET numbers or "-".

#include "AnalysisState.h"
#include "PrintPage.h"
#include "RecordingSurface.h"
#include "ViewPicture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace kestrin;
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: %s MODE COEFF WAVE FS GAIN_RANGE GAIN_OFFSET [page]\n",
                     argv[0]);
        return 2;
    }
    const auto given = [&](int i) { return std::string(argv[i]) != "-"; };
    CAnalysisState state;
    state.m_nDispMode = std::atoi(argv[1]);
    if (given(2)) {
        // The window loads whatever the file gives and marks the coefficients loaded.
        state.m_strCoeffFile = argv[2];
        (void)state.LoadCoefficients(state.m_strCoeffFile);
        state.m_bCoeffLoaded = 1;
    }
    if (given(3)) {
        const WaveReadResult r = state.ReadWave(argv[3]);
        if (!r.Ok()) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            return 1;
        }
    }
    if (given(4)) {
        state.m_fs = std::strtod(argv[4], nullptr);
        state.m_fMax = state.m_fs / 2.0;
    }
    if (given(5)) {
        state.m_gainRange = std::strtod(argv[5], nullptr);
    }
    if (given(6)) {
        state.m_gainOffset = std::strtod(argv[6], nullptr);
    }
    CRecordingSurface dc;
    if (argc == 8) {
        DrawPrintPage(dc, [&](CDrawingSurface& page) { PaintAnalysisView(page, state); });
    } else {
        PaintAnalysisView(dc, state);
    }
    const std::string dump = dc.Dump();
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
