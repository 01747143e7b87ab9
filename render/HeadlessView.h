#pragma once
// The view's picture for a state set up as the window's commands set it, for drawing
// without a window (kestrin-cli draw). The analysis state lives in here, so that a program
// that only draws never builds one itself.
//
// The setters are the commands, to be called in the order the window's user would give
// them (load coefficients, read a wave, set the sampling frequency, set the ranges); the
// paints are PaintAnalysisView and DrawPoleZero on that state, and the analysis views
// (AnalysisPicture.h) on it.

#include "AnalysisPicture.h"
#include "AnalysisViews.h"
#include "ByteSource.h"
#include "Cascade.h"
#include "CoefficientReader.h"
#include "DrawingSurface.h"
#include "WaveReadResult.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace kestrin {

class CAnalysisState;

class CHeadlessView {
public:
    CHeadlessView();
    ~CHeadlessView();
    CHeadlessView(const CHeadlessView&) = delete;
    CHeadlessView& operator=(const CHeadlessView&) = delete;

    // What the display mode setting picks (0 response, 1 coefficient table, other: waves).
    void SetDisplayMode(int mode);
    // The load-coefficients command: file becomes the coefficient file's name, what the
    // reader read (unless it read nothing) the stages and their count, and the coefficients
    // count as loaded.
    void LoadCoefficients(const std::string& file, const CoeffLoadResult& loaded);
    // A cascade read from a file of another format: up to eight sections go into the state
    // as a Kestrin file of them would set it; a longer cascade puts its first eight there
    // and is kept whole: the analysis views and the pole-zero chart show all of it, and the
    // view's pictures (which show eight) draw one line saying so (LongCascadeLine).
    void LoadCascade(const std::string& file, const Cascade& cascade);
    // The read-wave command; a refused wave changes nothing.
    WaveReadResult ReadWave(CByteSource& source, const std::string& name);
    // The sampling frequency setting (and with it the response chart's right end).
    void SetSamplingFrequency(double fs);
    // The range setting's two values.
    void SetGainRange(double db);
    void SetGainOffset(double db);

    // The length of the wave read, in seconds (0 without one).
    double WaveSeconds() const;
    // The channels of the wave read (0 without one).
    int WaveChannels() const;

    // The window's picture (ViewPicture.h), which brings the state's response and filtering
    // up to date as a paint does.
    void Paint(CDrawingSurface& dc);
    // The pole-zero chart of the stages in use (PoleZeroChart.h) at (x0, y0).
    void PaintPoleZero(CDrawingSurface& dc, int x0, int y0) const;
    // An analysis view filling `whole` (PaintAnalysisPicture, from values kept between
    // paints; the wave view names the wave as read).
    void PaintAnalysis(CDrawingSurface& dc, const AnalysisViewSettings& settings,
                       const PlotRect& whole);
    // An analysis view on a printed page of pageWidth x pageHeight device units, under the
    // header the window prints (the wave's name as given, the time `when`).
    void PaintAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                           const std::string& wave, std::time_t when,
                           const AnalysisViewSettings& settings);

private:
    // Before the state, which refers to it (a cascade of more than eight sections, held whole).
    std::optional<Cascade> m_longer;
    std::unique_ptr<CAnalysisState> m_state;
    std::unique_ptr<CAnalysisViews> m_views;
};

} // namespace kestrin
