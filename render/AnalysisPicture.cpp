#include "AnalysisPicture.h"

#include "Cascade.h"
#include "CascadeKernel.h"
#include "FormatLabel.h"
#include "FrequencyAnalysis.h"
#include "ImpulseResponse.h"
#include "PowerDensityView.h"
#include "TimeResponseView.h"
#include "WaveFormat.h"
#include "WelchEstimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrin {
namespace {

// The grid is the analysis's own (linear or log over the whole axis); a zoom asks for more
// points so that the visible part still has at least kFrequencyViewPoints, up to this many.
constexpr std::size_t kMaxGridPoints = std::size_t{1} << 17;
constexpr double kMinZoomSpan = 1e-6; // of the whole axis, in its own measure

// The state's cascade (CAnalysisState::Cascade: its stages in use, or the whole of a longer
// one the window holds beside them); one pass-through stage when there are none.
Cascade CascadeOf(const CAnalysisState& state) {
    const CascadeCoefficients c = state.Cascade();
    const std::span<const Biquad> sections = c.Sections();
    if (sections.empty()) {
        return Cascade();
    }
    return Cascade(std::vector<Biquad>(sections.begin(), sections.end()));
}

// The first channel's input through the whole cascade, from rest, clipped after the last
// section for the wave's width: what the filter verb and the writer make of it.
std::vector<double> FilteredThrough(const Cascade& cascade, std::span<const double> in,
                                    int bitsPerSample) {
    std::vector<double> out(in.size());
    CascadeJob job;
    static_cast<CascadeCoefficients&>(job) = CascadeCoefficients::Of(cascade.Sections());
    job.limit = ClipLimit(bitsPerSample);
    job.in[0] = in.data();
    job.out[0] = out.data();
    job.n = in.size();
    job.channels = 1;
    FilterCascade(job);
    return out;
}

FrequencyViewAxis WholeAxis(bool log, double fs) {
    const double nyquist = fs / 2.0;
    return log ? FrequencyViewAxis{true, nyquist / kLogDecades, nyquist}
               : FrequencyViewAxis{false, 0.0, nyquist};
}

// Position along the whole axis in [0, 1], in the axis's own measure.
double Fraction(const FrequencyViewAxis& whole, double hz) {
    if (whole.log) {
        return std::log(hz / whole.lo) / std::log(whole.hi / whole.lo);
    }
    return (hz - whole.lo) / (whole.hi - whole.lo);
}
double HzOfFraction(const FrequencyViewAxis& whole, double t) {
    if (whole.log) {
        return whole.lo * std::pow(whole.hi / whole.lo, t);
    }
    return whole.lo + t * (whole.hi - whole.lo);
}

void SetZoom(AnalysisViewSettings& settings, const FrequencyViewAxis& whole, double t0, double t1) {
    double span = std::clamp(t1 - t0, kMinZoomSpan, 1.0);
    t0 = std::clamp(t0, 0.0, 1.0 - span);
    t1 = t0 + span;
    if (t0 <= 0.0 && t1 >= 1.0) {
        settings.zoomLo = settings.zoomHi = 0.0;
        return;
    }
    settings.zoomLo = HzOfFraction(whole, t0);
    settings.zoomHi = HzOfFraction(whole, t1);
}

struct FrequencyData {
    FrequencyAnalysis analysis;
    bool ok = false;
    std::string reason;
};

FrequencyData AnalyseForView(const CAnalysisState& state, const AnalysisViewSettings& settings) {
    const FrequencyViewAxis whole = WholeAxis(settings.logAxis, state.m_fs);
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, state.m_fs);
    const double share =
        std::max(kMinZoomSpan, Fraction(whole, shown.hi) - Fraction(whole, shown.lo));
    FrequencyAnalysisOptions options;
    options.fs = state.m_fs;
    options.scale = settings.logAxis ? FrequencyScale::Log : FrequencyScale::Linear;
    options.points = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::ceil(kFrequencyViewPoints / share)) + 1, kFrequencyViewPoints,
        kMaxGridPoints);
    options.perSection = settings.perSection;
    FrequencyAnalysisResult r = AnalyseFrequency(ShownCascade(state, settings), options);
    return {std::move(r.analysis), r.ok, std::move(r.reason)};
}

FrequencyCurves CurvesOf(const ResponseCurves& c, bool unwrapped) {
    return {c.gainDb, unwrapped ? c.phaseUnwrappedRad : c.phaseRad, c.groupDelaySamples};
}

TimeResponseResult TimeResponseFor(const CAnalysisState& state,
                                   const AnalysisViewSettings& settings, bool step) {
    TimeResponseOptions options;
    options.kind = step ? TimeResponseKind::Step : TimeResponseKind::Impulse;
    return ComputeTimeResponse(ShownCascade(state, settings), options);
}

std::string EndNote(const TimeResponse& r) {
    switch (r.end) {
    case TimeResponseEnd::Settled:
        return "below -120 dB of its peak after it";
    case TimeResponseEnd::LengthGiven:
        return "length as given";
    case TimeResponseEnd::CapReached:
        return FormatLabel("cap of %zu samples reached before it decayed", r.values.size());
    case TimeResponseEnd::Overflowed:
        return "stopped where it overflowed";
    }
    return {};
}

// The index of the grid point nearest hz.
std::size_t Nearest(const std::vector<double>& hz, double f) {
    const auto it = std::lower_bound(hz.begin(), hz.end(), f);
    if (it == hz.begin()) {
        return 0;
    }
    if (it == hz.end()) {
        return hz.size() - 1;
    }
    const std::size_t i = static_cast<std::size_t>(it - hz.begin());
    return (f - hz[i - 1]) <= (hz[i] - f) ? i - 1 : i;
}

} // namespace

FrequencyViewAxis VisibleFrequencyAxis(const AnalysisViewSettings& settings, double fs) {
    const FrequencyViewAxis whole = WholeAxis(settings.logAxis, fs);
    if (settings.zoomHi > settings.zoomLo && settings.zoomLo >= whole.lo &&
        settings.zoomHi <= whole.hi * (1 + 1e-12)) {
        return {whole.log, settings.zoomLo, std::min(settings.zoomHi, whole.hi)};
    }
    return whole;
}

void ZoomFrequency(AnalysisViewSettings& settings, double fs, const PlotRect& whole, int x,
                   double factor) {
    const FrequencyViewAxis all = WholeAxis(settings.logAxis, fs);
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, fs);
    const PlotRect panel = LayoutFrequencyView(whole).gain;
    const double t0 = Fraction(all, shown.lo);
    const double t1 = Fraction(all, shown.hi);
    const double at = std::clamp((x - panel.x) / static_cast<double>(panel.w), 0.0, 1.0);
    const double pivot = t0 + at * (t1 - t0);
    const double span = std::clamp((t1 - t0) * factor, kMinZoomSpan, 1.0);
    SetZoom(settings, all, pivot - at * span, pivot - at * span + span);
}

void PanFrequency(AnalysisViewSettings& settings, double fs, const PlotRect& whole, int dx) {
    const FrequencyViewAxis all = WholeAxis(settings.logAxis, fs);
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, fs);
    const PlotRect panel = LayoutFrequencyView(whole).gain;
    const double t0 = Fraction(all, shown.lo);
    const double t1 = Fraction(all, shown.hi);
    const double shift = -dx / static_cast<double>(panel.w) * (t1 - t0);
    SetZoom(settings, all, t0 + shift, t1 + shift);
}

StateRoots RootsOf(const Cascade& cascade) {
    StateRoots roots;
    for (const Biquad& q : cascade.Sections()) {
        const QuadraticRoots p = SolveQuadratic(1.0, q.b1, q.b2);
        const QuadraticRoots z = SolveQuadratic(q.a0, q.a1, q.a2);
        for (int i = 0; i < p.count; ++i) {
            roots.poles.push_back(p.root[i]);
        }
        for (int i = 0; i < z.count; ++i) {
            roots.zeros.push_back(z.root[i]);
        }
    }
    return roots;
}

StateRoots RootsOf(const CAnalysisState& state) {
    if (std::clamp(state.m_nStages, 0, kStageCount) == 0) {
        return {};
    }
    return RootsOf(CascadeOf(state));
}

const char* CascadeVerdict(const Cascade& cascade) {
    Stability worst = Stability::Stable;
    for (const Biquad& q : cascade.Sections()) {
        const Stability v = StageStability(q);
        if (v == Stability::Unstable || v == Stability::NonFinite) {
            return "unstable";
        }
        if (v == Stability::Marginal) {
            worst = v;
        }
    }
    return worst == Stability::Marginal ? "marginal" : "stable";
}

const char* CascadeVerdict(const CAnalysisState& state) {
    if (std::clamp(state.m_nStages, 0, kStageCount) == 0) {
        return "stable";
    }
    return CascadeVerdict(CascadeOf(state));
}

Cascade ShownCascade(const CAnalysisState& state, const AnalysisViewSettings& settings) {
    return settings.cascade ? *settings.cascade : CascadeOf(state);
}

PlaneWindow PlaneAroundOne(double half) {
    return {1.0, 0.0, half};
}

namespace {

PlaneWindow CurrentPlane(const AnalysisViewSettings& settings, const CAnalysisState& state) {
    if (settings.plane) {
        return *settings.plane;
    }
    const StateRoots roots = RootsOf(ShownCascade(state, settings));
    return FitPlaneWindow(roots.poles, roots.zeros);
}

} // namespace

PlaneWindow ShownPlaneWindow(const AnalysisViewSettings& settings, const CAnalysisState& state) {
    return CurrentPlane(settings, state);
}

void ZoomPlane(AnalysisViewSettings& settings, const CAnalysisState& state, const PlotRect& whole,
               int x, int y, double factor) {
    const PlaneWindow w = CurrentPlane(settings, state);
    const CPlaneMapping m(whole, w);
    const double re = m.ReAt(x);
    const double im = m.ImAt(y);
    const double half = std::clamp(w.half * factor, 1e-9, 1e6);
    const double k = half / w.half;
    // The point under the pointer stays where it is.
    settings.plane = PlaneWindow{re + (w.cre - re) * k, im + (w.cim - im) * k, half};
}

void PanPlane(AnalysisViewSettings& settings, const CAnalysisState& state, const PlotRect& whole,
              int dx, int dy) {
    const PlaneWindow w = CurrentPlane(settings, state);
    const CPlaneMapping m(whole, w);
    const double perUnit = 2 * w.half / m.Square().w;
    settings.plane = PlaneWindow{w.cre - dx * perUnit, w.cim + dy * perUnit, w.half};
}

namespace {

std::vector<double> Decibels(const std::vector<double>& power) {
    std::vector<double> db(power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        db[i] = 10.0 * std::log10(power[i]);
    }
    return db;
}

// The spectra of the first channel's input and output, and the gains, over the view.
void PaintSpectra(CDrawingSurface& dc, const CAnalysisState& state,
                  const AnalysisViewSettings& settings, const PlotRect& whole,
                  std::span<const double> in, std::span<const double> out) {
    const WelchOptions options{state.m_fs, kDefaultSegmentLength};
    const WelchResult wi = WelchPsd(in, options);
    const WelchResult wo = WelchPsd(out, options);
    if (!wi.ok || !wo.ok) {
        dc.TextOut(whole.x + 50, whole.y + 50, "No spectrum: " + (wi.ok ? wo.reason : wi.reason));
        return;
    }
    const std::vector<double> inDb = Decibels(wi.spectrum.psd);
    const std::vector<double> outDb = Decibels(wo.spectrum.psd);
    std::vector<double> measured(inDb.size());
    for (std::size_t i = 0; i < measured.size(); ++i) {
        measured[i] = outDb[i] - inDb[i];
    }
    const std::vector<double> designed =
        CascadeGainDb(ShownCascade(state, settings), state.m_fs, wi.spectrum.hz);
    SpectrumViewData data;
    data.fs = state.m_fs;
    data.hz = wi.spectrum.hz;
    data.inputDb = inDb;
    data.outputDb = outDb;
    data.measuredGainDb = measured;
    data.designedGainDb = designed;
    data.segmentLength = wi.spectrum.segmentLength;
    data.segments = wi.spectrum.segments;
    DrawSpectrumView(dc, whole, data, VisibleFrequencyAxis(settings, state.m_fs));
}

void PaintSpectrum(CDrawingSurface& dc, CAnalysisState& state, const AnalysisViewSettings& settings,
                   const PlotRect& whole) {
    if (state.m_bWaveLoaded == 0) {
        dc.TextOut(whole.x + 50, whole.y + 50, kNoWaveLine);
        return;
    }
    // The output as the filter really makes it (its start, its clipping), filtered with this
    // paint's coefficients, as the view's own pictures would have it.
    if (!state.FilterWaveForPicture(0)) {
        dc.TextOut(whole.x + 50, whole.y + 50, "No spectrum: out of memory to filter the wave.");
        return;
    }
    // The spectrum reads the whole output, not only a picture's head.
    state.CompleteOutput();
    const CAnalysisState& read = state;
    const auto count = static_cast<std::size_t>(std::max(0, read.m_nSampleCount));
    const std::span<const double> in = read.m_pInL.span().first(count);
    std::span<const double> out = read.m_pOutL.span().first(count);
    std::vector<double> through;
    if (settings.cascade) {
        through = FilteredThrough(*settings.cascade, in, state.m_nBitsPerSample);
        out = through;
    }
    PaintSpectra(dc, state, settings, whole, in, out);
}

// A wave of the window's model: its first channel as read and as written.
void PaintModelSpectrum(CDrawingSurface& dc, const CAnalysisState& state,
                        const AnalysisViewSettings& settings, const PlotRect& whole,
                        const SoundWave& input, const SoundWave* output) {
    if (output == nullptr || output->Empty() || output->Frames() != input.Frames() ||
        input.Empty()) {
        dc.TextOut(whole.x + 50, whole.y + 50,
                   input.Empty() ? std::string(kNoWaveLine)
                                 : "No spectrum: the filtered wave could not be made.");
        return;
    }
    const std::vector<double> in(input.channels.front().begin(), input.channels.front().end());
    const std::vector<double> out(output->channels.front().begin(), output->channels.front().end());
    PaintSpectra(dc, state, settings, whole, in, out);
}

} // namespace

void PaintAnalysisPicture(CDrawingSurface& dc, CAnalysisState& state,
                          const AnalysisViewSettings& settings, const PlotRect& whole,
                          const SoundWave* input, const SoundWave* output) {
    if (state.m_bCoeffLoaded == 0) {
        dc.TextOut(whole.x + 50, whole.y + 50, kNoCoefficientsLine);
        return;
    }
    switch (settings.view) {
    case AnalysisView::None:
        return;
    case AnalysisView::Spectrum:
        if (input != nullptr) {
            PaintModelSpectrum(dc, state, settings, whole, *input, output);
        } else {
            PaintSpectrum(dc, state, settings, whole);
        }
        return;
    case AnalysisView::Frequency: {
        const FrequencyData data = AnalyseForView(state, settings);
        if (!data.ok) {
            dc.TextOut(whole.x + 50, whole.y + 50, "No frequency response: " + data.reason);
            return;
        }
        FrequencyViewData view;
        view.fs = state.m_fs;
        view.hz = data.analysis.hz;
        view.unwrapped = settings.unwrapPhase;
        view.cascade = CurvesOf(data.analysis.cascade, settings.unwrapPhase);
        for (const ResponseCurves& s : data.analysis.sections) {
            view.sections.push_back(CurvesOf(s, settings.unwrapPhase));
        }
        DrawFrequencyView(dc, whole, view, VisibleFrequencyAxis(settings, state.m_fs));
        return;
    }
    case AnalysisView::Impulse:
    case AnalysisView::Step: {
        const bool step = settings.view == AnalysisView::Step;
        const TimeResponseResult r = TimeResponseFor(state, settings, step);
        if (!r.ok) {
            dc.TextOut(whole.x + 50, whole.y + 50, "No time response: " + r.reason);
            return;
        }
        TimeResponseViewData view;
        view.values = r.response.values;
        view.step = step;
        view.fs = state.m_fs;
        view.finalValue = r.response.finalValue;
        view.note = EndNote(r.response);
        DrawTimeResponseView(dc, whole, view);
        return;
    }
    case AnalysisView::PoleZero: {
        const StateRoots roots = RootsOf(ShownCascade(state, settings));
        const PlaneWindow w = settings.plane.value_or(FitPlaneWindow(roots.poles, roots.zeros));
        DrawPoleZeroView(dc, whole, roots.poles, roots.zeros, w);
        return;
    }
    }
}

std::string DescribePoint(const CAnalysisState& state, const AnalysisViewSettings& settings,
                          const PlotRect& whole, int x, int y) {
    if (state.m_bCoeffLoaded == 0) {
        return {};
    }
    switch (settings.view) {
    case AnalysisView::None:
        return {};
    case AnalysisView::Spectrum: {
        const SpectrumViewLayout layout = LayoutSpectrumView(whole);
        if (!layout.spectra.Contains(x, y) && !layout.gain.Contains(x, y)) {
            return {};
        }
        const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, state.m_fs);
        const CFrequencyAxis axis(shown.log, shown.lo, shown.hi, layout.gain.x, layout.gain.w);
        return FormatLabel("f = %.6g Hz", axis.HzAt(x));
    }
    case AnalysisView::Frequency: {
        const FrequencyViewLayout layout = LayoutFrequencyView(whole);
        const bool inside = layout.gain.Contains(x, y) || layout.phase.Contains(x, y) ||
                            layout.delay.Contains(x, y);
        if (!inside) {
            return {};
        }
        const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, state.m_fs);
        const CFrequencyAxis axis(shown.log, shown.lo, shown.hi, layout.gain.x, layout.gain.w);
        const FrequencyData data = AnalyseForView(state, settings);
        if (!data.ok || data.analysis.hz.empty()) {
            return {};
        }
        const std::size_t i = Nearest(data.analysis.hz, axis.HzAt(x));
        const ResponseCurves& c = data.analysis.cascade;
        return FormatLabel("f = %.6g Hz  gain = %.3f dB  phase = %.4f rad  delay = %.3f samples "
                           "(%.4f ms)",
                           data.analysis.hz[i], c.gainDb[i],
                           settings.unwrapPhase ? c.phaseUnwrappedRad[i] : c.phaseRad[i],
                           c.groupDelaySamples[i], c.groupDelaySeconds[i] * 1000.0);
    }
    case AnalysisView::Impulse:
    case AnalysisView::Step: {
        const PlotRect r = LayoutTimeResponseView(whole);
        if (!r.Contains(x, y)) {
            return {};
        }
        const TimeResponseResult t =
            TimeResponseFor(state, settings, settings.view == AnalysisView::Step);
        if (!t.ok || t.response.values.empty()) {
            return {};
        }
        const std::size_t n = t.response.values.size();
        const double span = n > 1 ? static_cast<double>(n - 1) : 1.0;
        const auto k = static_cast<std::size_t>(
            std::clamp(std::round((x - r.x) / static_cast<double>(r.w) * span), 0.0, span));
        return FormatLabel("n = %zu  t = %.4f ms  value = %.9g", k,
                           state.m_fs > 0.0 ? k / state.m_fs * 1000.0 : 0.0, t.response.values[k]);
    }
    case AnalysisView::PoleZero: {
        const CPlaneMapping m(whole, CurrentPlane(settings, state));
        if (!m.Square().Contains(x, y)) {
            return {};
        }
        const double re = m.ReAt(x);
        const double im = m.ImAt(y);
        const double angle = std::atan2(im, re);
        return FormatLabel("z = %.6f %+.6fj  r = %.6f  angle = %.5f rad (%.2f Hz)", re, im,
                           std::hypot(re, im), angle, angle * state.m_fs / (2 * std::numbers::pi));
    }
    }
    return {};
}

void DrawAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                      const std::vector<std::string>& header, CAnalysisState& state,
                      const AnalysisViewSettings& settings, const SoundWave* input,
                      const SoundWave* output) {
    const int width = kAnalysisPageWidth;
    const int height = std::max(
        100, static_cast<int>(static_cast<double>(pageHeight) / std::max(1, pageWidth) * width));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(width, height);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(std::max(1, pageWidth), std::max(1, pageHeight));

    LogFont description = dc.GetFontDescription(dc.GetCurrentFont());
    description.lfHeight = kAnalysisPageFont;
    description.lfWidth = 0;
    const FontHandle font = dc.CreateFont(description);
    const FontHandle kept = dc.SelectFont(font);

    int y = 20;
    for (const std::string& line : header) {
        dc.TextOut(40, y, line);
        y += kAnalysisPageFont + 6;
    }
    const int top = y + 10;
    // A page is taller than wide: the view keeps the proportions of a window.
    const int viewHeight = std::min(height - top - 20, width * 3 / 4);
    PaintAnalysisPicture(dc, state, settings, {20, top, width - 40, viewHeight}, input, output);

    dc.SelectFont(kept);
    dc.DeleteFont(font);
}

} // namespace kestrin
