#pragma once
// The analysis views of a state, beside the view's own pictures (ViewPicture.h), which they
// never change: the frequency view (gain, true phase, group delay in Hz), the impulse and
// step responses from a zero state, the zoomable pole-zero plane, and the spectra of the wave
// as read and as filtered (Welch) with the measured gain beside the designed one. Each fills the
// rectangle it is handed, so the window draws it at its own size and `kestrin-cli draw`
// at the picture's; a printed page draws it under a header (DrawAnalysisPage).
//
// The free functions below compute everything from the state on each call (a window keeps
// the values between paints in a CAnalysisViews, AnalysisViews.h, which draws the same): the
// cascade is the state's Cascade() (stages 0 .. m_nStages - 1, or the whole of a longer
// cascade the window holds beside them; one pass-through stage when there are none) and the
// frequencies follow m_fs. Before any coefficient file has been confirmed the views say so in one
// line. The spectrum view needs a wave: it filters the wave as a paint of the view's own pictures
// does (FilterWaveForPicture), completes the output (CompleteOutput) and reads the first channel's
// input and output whole. The wave view shows the state's wave: the input arrays, and the output as
// the write command writes it (the whole filtering with the cascade of now).
//
// Settings hold what the user chose: the view, the axis and the curves, and the zoom. A
// frequency zoom of lo = hi = 0 is the whole axis; a missing plane window is the one that
// fits every root.

#include "AnalysisPlot.h"
#include "AnalysisState.h"
#include "Cascade.h"
#include "DrawingSurface.h"
#include "FrequencyView.h"
#include "PoleZeroView.h"
#include "SoundWave.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {

enum class AnalysisView { None, Frequency, Impulse, Step, PoleZero, Spectrum, Wave };

struct AnalysisViewSettings {
    AnalysisView view = AnalysisView::None;
    bool logAxis = true;
    bool unwrapPhase = false;
    bool perSection = false;
    double zoomLo = 0.0; // Hz; both 0: the whole axis
    double zoomHi = 0.0;
    std::optional<PlaneWindow> plane;
    // The wave view: the time shown (seconds; both 0: all of it), the channel (from 0), the
    // amplitude axis (full scale, or automatic from the visible samples), the cursor and the
    // selection (seconds, in either order) that playback starts from.
    double waveFrom = 0.0;
    double waveTo = 0.0;
    int waveChannel = 0;
    bool waveAutoScale = false;
    double waveCursor = 0.0;
    std::optional<std::pair<double, double>> waveSelection;
};

// At least this many points on the frequency grid, spread over the visible part.
inline constexpr std::size_t kFrequencyViewPoints = 2048;
inline constexpr const char* kNoCoefficientsLine =
    "No coefficients yet: load a coefficient file to see this view.";

// The frequency axis the settings show for the sampling frequency: the zoom, or the whole
// axis (log: four decades below fs/2 up to fs/2; linear: 0 to fs/2).
FrequencyViewAxis VisibleFrequencyAxis(const AnalysisViewSettings& settings, double fs);

// Zoom by factor (< 1 zooms in) about the frequency under x, keeping that frequency under x;
// pan by dx units (the frequencies move with the pointer). Both stay inside the whole axis.
void ZoomFrequency(AnalysisViewSettings& settings, double fs, const PlotRect& whole, int x,
                   double factor);
void PanFrequency(AnalysisViewSettings& settings, double fs, const PlotRect& whole, int dx);
// Zoom about the point of the plane under (x, y), keeping it there; pan by (dx, dy).
void ZoomPlane(AnalysisViewSettings& settings, const CAnalysisState& state, const PlotRect& whole,
               int x, int y, double factor);
void PanPlane(AnalysisViewSettings& settings, const CAnalysisState& state, const PlotRect& whole,
              int dx, int dy);
// The plane window shown now: the zoom's, or the one that fits every root.
PlaneWindow ShownPlaneWindow(const AnalysisViewSettings& settings, const CAnalysisState& state);
// The window centred on z = 1 with the given half width.
PlaneWindow PlaneAroundOne(double half);

// The time the wave view shows of a wave `seconds` long: the zoom, or all of it.
struct TimeSpan {
    double from = 0.0;
    double to = 0.0;
};
TimeSpan VisibleTimeSpan(const AnalysisViewSettings& settings, double seconds);
// Zoom the time axis by factor (< 1 zooms in) about the time under x, keeping it under x;
// pan by dx units (the wave moves with the pointer). Both stay inside the wave, and a zoom
// stops at kMinWaveFrames frames across the panel. `rate` is the wave's frames per second.
inline constexpr double kMinWaveFrames = 8.0;
void ZoomTime(AnalysisViewSettings& settings, double seconds, double rate, const PlotRect& whole,
              int x, double factor);
void PanTime(AnalysisViewSettings& settings, double seconds, const PlotRect& whole, int dx);
// The time under x (kept inside the wave).
double TimeAt(const AnalysisViewSettings& settings, double seconds, const PlotRect& whole, int x);

// The poles and zeros of the state's cascade (Cascade()), or of a cascade.
struct StateRoots {
    std::vector<ComplexRoot> poles;
    std::vector<ComplexRoot> zeros;
};
StateRoots RootsOf(const CAnalysisState& state);
StateRoots RootsOf(const Cascade& cascade);

// The verdict on the state's cascade (Cascade()), or on a cascade, as a word: "stable",
// "marginal" or "unstable" (a stage that is not a finite number counts as unstable).
const char* CascadeVerdict(const CAnalysisState& state);
const char* CascadeVerdict(const Cascade& cascade);

inline constexpr const char* kNoWaveLine = "No wave yet: read a wave to see its spectra.";

// input, output: a wave the window holds beside the state (SoundWave.h, a format the state
// cannot hold) and what its write command writes, decoded again; the spectrum and wave views
// then show them instead of the state's wave. output may be missing (it could not be made:
// the spectrum view says so).
void PaintAnalysisPicture(CDrawingSurface& dc, CAnalysisState& state,
                          const AnalysisViewSettings& settings, const PlotRect& whole,
                          const SoundWave* input = nullptr, const SoundWave* output = nullptr);

// What lies under the point (x, y) of the view, in one line for the status bar: frequency,
// gain, phase and delay; sample and value; z, radius and angle. Empty outside the plots.
std::string DescribePoint(const CAnalysisState& state, const AnalysisViewSettings& settings,
                          const PlotRect& whole, int x, int y);

// A printed page of an analysis view on a device of pageWidth x pageHeight device units:
// a mapping that makes the page kAnalysisPageWidth logical units wide (the same scale
// down), a font of kAnalysisPageFont units, the header lines at the top and the view
// below them. The font selected before is selected back.
inline constexpr int kAnalysisPageWidth = 1100;
inline constexpr int kAnalysisPageFont = 16;
void DrawAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                      const std::vector<std::string>& header, CAnalysisState& state,
                      const AnalysisViewSettings& settings, const SoundWave* input = nullptr,
                      const SoundWave* output = nullptr);

} // namespace kestrin
