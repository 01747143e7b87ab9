/*
 * Draws the analysis views of a filter cascade and its wave, describes the point under the
 * pointer, and lays a view out on a printed page. The zoom and pan functions store a range in the
 * settings; painting and describing resolve that range again and fall back to the whole axis when
 * it no longer fits. CAnalysisViews keeps the latest result of each kind beside the inputs it was
 * made from, and computes again when one of those inputs differs. Painting, describing and
 * printing through the same object therefore share their results. Waves handed in with SetWaves
 * are held by pointer and take the place of the state's own until it is called with two nulls.
 */
#include "AnalysisPicture.h"

#include "AnalysisViews.h"

#include "Cascade.h"
#include "FormatLabel.h"
#include "FrequencyAnalysis.h"
#include "ImpulseResponse.h"
#include "PowerDensityView.h"
#include "TimeResponseView.h"
#include "WaveSummary.h"
#include "WaveView.h"
#include "WelchEstimate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>

namespace kestrin {
namespace {

// The grid is the analysis's own (linear or log over the whole axis); a zoom asks for more
// points so that the visible part still has at least kFrequencyViewPoints, up to this many.
constexpr std::size_t kMaxGridPoints = std::size_t{1} << 17;
// This floor also bounds the division in FrequencyOptionsFor: even a single wanted point over a
// share of 1e-6 would ask for 1,000,000 grid points, which is then cut to kMaxGridPoints, 131,072.
constexpr double kMinZoomSpan = 1e-6; // of the whole axis, in its own measure

// The state's cascade (CAnalysisState::Cascade: its stages in use, or the whole of a longer
// one the window holds beside them); one pass-through stage when there are none.
Cascade CascadeOf(const CAnalysisState& state) {
    const CascadeCoefficients c = state.Cascade();
    const std::span<const Biquad> sections = c.Sections();
    if (sections.empty()) {
        return Cascade();
    }
    // The span owns nothing, so the sections are copied into a vector of the returned cascade's
    // own.
    return Cascade(std::vector<Biquad>(sections.begin(), sections.end()));
}

// A log axis cannot start at 0 Hz, so it starts at the Nyquist frequency divided by kLogDecades,
// which serves here as the ratio of the two ends. The linear axis starts at 0.
FrequencyViewAxis WholeAxis(bool log, double fs) {
    const double nyquist = fs / 2.0;
    return log ? FrequencyViewAxis{true, nyquist / kLogDecades, nyquist}
               : FrequencyViewAxis{false, 0.0, nyquist};
}

// Position along the whole axis in [0, 1], in the axis's own measure.
double Fraction(const FrequencyViewAxis& whole, double hz) {
    // On a log axis equal ratios take equal distances: from 24 to 24000 Hz, 240 Hz lies at ln 10 /
    // ln 1000 = 1/3. On a linear axis from 0 to 24000 Hz the same 240 Hz lies at 0.01.
    if (whole.log) {
        return std::log(hz / whole.lo) / std::log(whole.hi / whole.lo);
    }
    return (hz - whole.lo) / (whole.hi - whole.lo);
}
// The inverse of Fraction: with a log axis from 24 to 24000 Hz, t = 1/3 gives 24 * 1000^(1/3) =
// 240 Hz. The zoom is worked out in fractions and turned back into Hz here.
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
        // Two equal ends mean no zoom, since VisibleFrequencyAxis asks for zoomHi above zoomLo.
        // Stored this way, the whole axis stays whole when the sampling rate or the kind of axis
        // changes later.
        settings.zoomLo = settings.zoomHi = 0.0;
        return;
    }
    settings.zoomLo = HzOfFraction(whole, t0);
    settings.zoomHi = HzOfFraction(whole, t1);
}

// An analysis together with its outcome, as the kept value and DescribeFrequency both use it. When
// ok is false, reason is the text Paint puts after "No frequency response: ".
struct FrequencyData {
    FrequencyAnalysis analysis;
    bool ok = false;
    std::string reason;
};

// Works out which grid to analyse for the visible range. The kept analysis is compared against
// these options, so anything here that changes the curves must also be a field of Kept::Frequency.
FrequencyAnalysisOptions FrequencyOptionsFor(const CAnalysisState& state,
                                             const AnalysisViewSettings& settings) {
    const FrequencyViewAxis whole = WholeAxis(settings.logAxis, state.m_fs);
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, state.m_fs);
    const double share =
        std::max(kMinZoomSpan, Fraction(whole, shown.hi) - Fraction(whole, shown.lo));
    FrequencyAnalysisOptions options;
    options.fs = state.m_fs;
    options.scale = settings.logAxis ? FrequencyScale::Log : FrequencyScale::Linear;
    // The grid always spans the whole axis, so a zoom makes it denser: with a quarter of the axis
    // visible, share is 0.25 and four times kFrequencyViewPoints plus one are asked for, unless
    // the cap is lower.
    options.points = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::ceil(kFrequencyViewPoints / share)) + 1, kFrequencyViewPoints,
        kMaxGridPoints);
    options.perSection = settings.perSection;
    // A zoomed view asks for up to kMaxGridPoints: the points share the processors.
    options.threads = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
    // A view draws, scales and reads out only the visible points and one neighbour on each
    // side (FrequencyView.h), so only they are computed, with a margin of a few points for
    // the rounding of the grid's positions; the unwrapped phase needs every point before.
    if (!settings.unwrapPhase && share < 1.0) {
        // Positions are counted in grid steps, one fewer than the points. With 4001 points and 0.5
        // to 0.75 of the axis visible, the ends fall on 2000 and 3000, so first becomes 1997 and
        // last 3004.
        const double steps = static_cast<double>(options.points - 1);
        const double t0 = Fraction(whole, shown.lo) * steps;
        const double t1 = Fraction(whole, shown.hi) * steps;
        options.first = static_cast<std::size_t>(std::max(0.0, std::floor(t0) - 3.0));
        // The upper clamp allows last to equal the number of points, one beyond the last index.
        options.last = static_cast<std::size_t>(
            std::clamp(std::ceil(t1) + 4.0, 0.0, static_cast<double>(options.points)));
    }
    return options;
}

// Analyses without keeping anything. DescribeFrequency falls back on it when its caller has no
// kept analysis to hand over.
FrequencyData AnalyseForView(const CAnalysisState& state, const AnalysisViewSettings& settings) {
    FrequencyAnalysisResult r =
        AnalyseFrequency(CascadeOf(state), FrequencyOptionsFor(state, settings));
    return {std::move(r.analysis), r.ok, std::move(r.reason)};
}

// The analysis carries both phases, and the setting merely picks one. The unwrapped phase relies
// on FrequencyOptionsFor having left the range unrestricted for the same setting, since it builds
// up from the first grid point.
FrequencyCurves CurvesOf(const ResponseCurves& c, bool unwrapped) {
    return {c.gainDb, unwrapped ? c.phaseUnwrappedRad : c.phaseRad, c.groupDelaySamples};
}

// No sampling rate enters here: the response is counted in samples, and the rate is applied when
// it is drawn or described. This is why Kept::Time needs no rate in its key.
TimeResponseResult TimeResponseFor(const CAnalysisState& state, bool step) {
    TimeResponseOptions options;
    options.kind = step ? TimeResponseKind::Step : TimeResponseKind::Impulse;
    return ComputeTimeResponse(CascadeOf(state), options);
}

// Says in words why the response ends where it does, for the note in the time view. The cap's text
// gives the number of samples computed, because that is where the curve was cut.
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
    // Reached when r.end is none of the four values above; the note is then empty.
    return {};
}

// The index of the grid point nearest hz.
std::size_t Nearest(const std::vector<double>& hz, double f) {
    // The frequencies must be in ascending order and there must be at least one, which
    // DescribeFrequency checks before it calls. A tie goes to the lower point: among 10, 20 and
    // 30, both 14 and 15 give index 0, and 16 gives index 1.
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

// Resolves the stored zoom against the axis of now. One that does not fit is ignored but not
// erased: a zoom up to 24000 Hz set at a rate of 48000 shows the whole axis at 44100, whose end is
// 22050, and applies again when the rate returns. A linear zoom that starts at 0 Hz is likewise
// ignored on a log axis.
FrequencyViewAxis VisibleFrequencyAxis(const AnalysisViewSettings& settings, double fs) {
    const FrequencyViewAxis whole = WholeAxis(settings.logAxis, fs);
    // The upper end has a small tolerance because HzOfFraction may round a hair above the axis's
    // end; the min below then brings it back to the end.
    if (settings.zoomHi > settings.zoomLo && settings.zoomLo >= whole.lo &&
        settings.zoomHi <= whole.hi * (1 + 1e-12)) {
        return {whole.log, settings.zoomLo, std::min(settings.zoomHi, whole.hi)};
    }
    return whole;
}

// Scales the visible range by factor about the pointer, in fractions of the axis so that log and
// linear behave alike. With 0.2 to 0.6 shown and the pointer a quarter of the way along, the pivot
// is 0.3; a factor of 0.5 gives 0.25 to 0.45, where 0.3 is again a quarter of the way along. Near
// the ends SetZoom slides the range, and the pivot then moves.
void ZoomFrequency(AnalysisViewSettings& settings, double fs, const PlotRect& whole, int x,
                   double factor) {
    const FrequencyViewAxis all = WholeAxis(settings.logAxis, fs);
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, fs);
    const PlotRect panel = LayoutFrequencyView(whole).gain;
    const double t0 = Fraction(all, shown.lo);
    const double t1 = Fraction(all, shown.hi);
    // A pointer to the left or right of the panel counts as being on its nearer edge.
    const double at = std::clamp((x - panel.x) / static_cast<double>(panel.w), 0.0, 1.0);
    const double pivot = t0 + at * (t1 - t0);
    const double span = std::clamp((t1 - t0) * factor, kMinZoomSpan, 1.0);
    SetZoom(settings, all, pivot - at * span, pivot - at * span + span);
}

// The curves follow the pointer: a drag to the right shows lower frequencies. On a panel of 400
// pixels showing 0.2 to 0.6, dx = 100 shifts the range by -0.1 to 0.1 to 0.5. With the whole axis
// shown there is nowhere to go, and SetZoom stores no zoom.
void PanFrequency(AnalysisViewSettings& settings, double fs, const PlotRect& whole, int dx) {
    const FrequencyViewAxis all = WholeAxis(settings.logAxis, fs);
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, fs);
    const PlotRect panel = LayoutFrequencyView(whole).gain;
    const double t0 = Fraction(all, shown.lo);
    const double t1 = Fraction(all, shown.hi);
    const double shift = -dx / static_cast<double>(panel.w) * (t1 - t0);
    SetZoom(settings, all, t0 + shift, t1 + shift);
}

// The b coefficients form the denominator, with a leading 1 that is not stored, and the a
// coefficients the numerator. For example b1 = -1.8 and b2 = 0.81 give a double pole at 0.9.
// Sections are solved one at a time and nothing is cancelled between them, so a pole and a zero at
// the same place are both listed.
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

// Tests for zero stages before CascadeOf, whose stand-by pass-through stage would otherwise be
// solved as if it belonged to the filter.
StateRoots RootsOf(const CAnalysisState& state) {
    if (std::clamp(state.m_nStages, 0, kStageCount) == 0) {
        return {};
    }
    return RootsOf(CascadeOf(state));
}

// The sections run in series, so the worst of them decides. An unstable or non-finite one settles
// the answer at once, while a marginal one is just remembered, because a later section may still
// be unstable: marginal then unstable gives "unstable", and stable, marginal, stable gives
// "marginal".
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

// With no stages in use there is nothing that could be unstable, so the answer is given without
// building a cascade.
const char* CascadeVerdict(const CAnalysisState& state) {
    if (std::clamp(state.m_nStages, 0, kStageCount) == 0) {
        return "stable";
    }
    return CascadeVerdict(CascadeOf(state));
}

// A square window centred on z = 1, the point of the unit circle that stands for 0 Hz; half is
// half its side, in units of the plane.
PlaneWindow PlaneAroundOne(double half) {
    return {1.0, 0.0, half};
}

namespace {

// Until a window has been chosen the plane is fitted to the roots at each call, so it follows the
// coefficients. The first zoom or pan stores a window, and from then on the plane stays put when
// the filter changes.
PlaneWindow CurrentPlane(const AnalysisViewSettings& settings, const CAnalysisState& state) {
    if (settings.plane) {
        return *settings.plane;
    }
    const StateRoots roots = RootsOf(state);
    return FitPlaneWindow(roots.poles, roots.zeros);
}

} // namespace

PlaneWindow ShownPlaneWindow(const AnalysisViewSettings& settings, const CAnalysisState& state) {
    return CurrentPlane(settings, state);
}

// Moves the centre towards or away from the pointer by the same ratio as the window's size. With
// the centre at 0, half = 2 and the pointer at 1, a factor of 0.5 gives half = 1 and a centre at
// 0.5: the pointer was half way from the centre to the edge and still is.
void ZoomPlane(AnalysisViewSettings& settings, const CAnalysisState& state, const PlotRect& whole,
               int x, int y, double factor) {
    const PlaneWindow w = CurrentPlane(settings, state);
    const CPlaneMapping m(whole, w);
    const double re = m.ReAt(x);
    const double im = m.ImAt(y);
    const double half = std::clamp(w.half * factor, 1e-9, 1e6);
    // The ratio is taken from the clamped size and not from factor. At a limit of the zoom it is
    // then 1 and the window stays still, where the bare factor would make the centre drift.
    const double k = half / w.half;
    // The point under the pointer stays where it is.
    settings.plane = PlaneWindow{re + (w.cre - re) * k, im + (w.cim - im) * k, half};
}

// The picture follows the drag, so the centre moves the opposite way in x. Pixels count downwards
// and the imaginary axis upwards, hence the plus sign for dy.
void PanPlane(AnalysisViewSettings& settings, const CAnalysisState& state, const PlotRect& whole,
              int dx, int dy) {
    const PlaneWindow w = CurrentPlane(settings, state);
    const CPlaneMapping m(whole, w);
    // Despite its name this is plane units per pixel: half = 2 on a square of 400 pixels gives
    // 0.01, so dragging by 50 pixels moves the centre by 0.5.
    const double perUnit = 2 * w.half / m.Square().w;
    settings.plane = PlaneWindow{w.cre - dx * perUnit, w.cim + dy * perUnit, w.half};
}

// The stored span counts only while it lies inside a wave of this length; one left over from a
// longer wave shows the whole of the new one. With no length at all the span is 0 to 1 second, so
// that callers dividing by its width do not divide by zero.
TimeSpan VisibleTimeSpan(const AnalysisViewSettings& settings, double seconds) {
    if (settings.waveTo > settings.waveFrom && settings.waveFrom >= 0.0 &&
        settings.waveTo <= seconds * (1 + 1e-12)) {
        return {settings.waveFrom, std::min(settings.waveTo, seconds)};
    }
    return {0.0, seconds > 0.0 ? seconds : 1.0};
}

namespace {

// Expects seconds above zero, which both callers check. The span is cut to the wave first, so that
// the bounds of the clamp below stay in order. A span past the end is slid back whole: in a wave
// of 10 s, 4 s starting at 8 becomes 6 to 10.
void SetTimeSpan(AnalysisViewSettings& settings, double seconds, double from, double span) {
    span = std::min(span, seconds);
    from = std::clamp(from, 0.0, seconds - span);
    if (from <= 0.0 && span >= seconds) {
        // Equal ends stand for the whole wave, as VisibleTimeSpan reads them.
        settings.waveFrom = settings.waveTo = 0.0;
        return;
    }
    settings.waveFrom = from;
    settings.waveTo = from + span;
}

} // namespace

// Zooms about the time under the pointer: 2 to 6 s with the pointer in the middle and a factor of
// 0.5 becomes 3 to 5 s.
void ZoomTime(AnalysisViewSettings& settings, double seconds, double rate, const PlotRect& whole,
              int x, double factor) {
    // Written as negated comparisons so that a NaN is turned away along with zero and negative
    // values.
    if (!(seconds > 0.0) || !(rate > 0.0)) {
        return;
    }
    const TimeSpan shown = VisibleTimeSpan(settings, seconds);
    const PlotRect panel = LayoutWaveView(whole).input;
    const double at = std::clamp((x - panel.x) / static_cast<double>(panel.w), 0.0, 1.0);
    const double pivot = shown.from + at * (shown.to - shown.from);
    // The closest zoom still shows kMinWaveFrames frames. A wave shorter than that has its whole
    // length as the limit, which also keeps the bounds of the next clamp in order.
    const double least = std::min(seconds, kMinWaveFrames / rate);
    const double span = std::clamp((shown.to - shown.from) * factor, least, seconds);
    SetTimeSpan(settings, seconds, pivot - at * span, span);
}

// A drag to the right shows earlier times: on a panel of 500 pixels showing 2 s, dx = 50 moves the
// span back by 0.2 s.
void PanTime(AnalysisViewSettings& settings, double seconds, const PlotRect& whole, int dx) {
    if (!(seconds > 0.0)) {
        return;
    }
    const TimeSpan shown = VisibleTimeSpan(settings, seconds);
    const PlotRect panel = LayoutWaveView(whole).input;
    const double span = shown.to - shown.from;
    SetTimeSpan(settings, seconds, shown.from - dx / static_cast<double>(panel.w) * span, span);
}

// The time under a pixel, held inside the wave even when x lies beside the panel. For an empty
// wave the span shown is 0 to 1 second, but the result is 0.
double TimeAt(const AnalysisViewSettings& settings, double seconds, const PlotRect& whole, int x) {
    const TimeSpan shown = VisibleTimeSpan(settings, seconds);
    const PlotRect panel = LayoutWaveView(whole).input;
    const double t =
        shown.from + (x - panel.x) / static_cast<double>(panel.w) * (shown.to - shown.from);
    return std::clamp(t, 0.0, std::max(0.0, seconds));
}

namespace {

// The values are powers, hence the factor 10 and not 20: 0.01 becomes -20 dB. Zero power becomes
// minus infinity and is not raised to a floor.
std::vector<double> Decibels(const std::vector<double>& power) {
    std::vector<double> db(power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        db[i] = 10.0 * std::log10(power[i]);
    }
    return db;
}

// Stricter than == for zeros, since 0.0 and -0.0 differ here, and looser for NaN, which equals
// itself when its bits agree. As a key the first costs at most one needless computation, and the
// second prevents one at each paint.
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// All five coefficients must agree. One left out here would let a kept picture survive a change of
// the filter.
bool SameBits(const Biquad& a, const Biquad& b) {
    return SameBits(a.a0, b.a0) && SameBits(a.a1, b.a1) && SameBits(a.a2, b.a2) &&
           SameBits(a.b1, b.b1) && SameBits(a.b2, b.b2);
}

// The cascade as a key: the sections' coefficients compared as bits, so that a NaN section
// is the same key as itself.
struct CascadeKey {
    std::vector<Biquad> sections;
    // The four-iterator form of std::equal compares the lengths too, so a cascade that merely
    // begins with the same sections does not match.
    bool Matches(const Cascade& c) const {
        const std::span<const Biquad> s = c.Sections();
        return std::equal(sections.begin(), sections.end(), s.begin(), s.end(),
                          [](const Biquad& a, const Biquad& b) { return SameBits(a, b); });
    }
    // The key owns a copy of the sections, because the cascades it is taken from are locals of the
    // functions below.
    static CascadeKey Of(const Cascade& c) {
        return {std::vector<Biquad>(c.Sections().begin(), c.Sections().end())};
    }
};

// The five vectors run in parallel: index i in each belongs to the frequency hz[i]. When ok is
// false they are empty and line holds the text to show.
struct SpectrumValues {
    bool ok = false;
    std::string line; // what the view says instead when not ok
    std::vector<double> hz, inputDb, outputDb, measuredDb, designedDb;
    std::size_t segmentLength = 0;
    std::size_t segments = 0;
};

// The spectra of a first channel as read and as written, and the gains.
SpectrumValues SpectraOf(const CAnalysisState& state, std::span<const double> in,
                         std::span<const double> out) {
    SpectrumValues v;
    // Both spectra use the same options and the callers pass spans of equal length, so the bins
    // agree and can be subtracted index by index.
    const WelchOptions options{state.m_fs, kDefaultSegmentLength};
    const WelchResult wi = WelchPsd(in, options);
    const WelchResult wo = WelchPsd(out, options);
    if (!wi.ok || !wo.ok) {
        // When both estimates fail, the input's reason is the one shown.
        v.line = "No spectrum: " + (wi.ok ? wo.reason : wi.reason);
        return v;
    }
    v.ok = true;
    v.inputDb = Decibels(wi.spectrum.psd);
    v.outputDb = Decibels(wo.spectrum.psd);
    v.measuredDb.resize(v.inputDb.size());
    for (std::size_t i = 0; i < v.measuredDb.size(); ++i) {
        // A difference of decibels is a ratio of powers: -40 dB in and -46 dB out is a measured
        // gain of -6 dB.
        v.measuredDb[i] = v.outputDb[i] - v.inputDb[i];
    }
    // The designed gain is evaluated at the spectrum's own frequencies, so that it can be laid
    // over the measured one bin by bin.
    v.designedDb = CascadeGainDb(CascadeOf(state), state.m_fs, wi.spectrum.hz);
    v.hz = wi.spectrum.hz;
    v.segmentLength = wi.spectrum.segmentLength;
    v.segments = wi.spectrum.segments;
    return v;
}

// A wave of the window's model: its first channel as read and as written.
SpectrumValues ComputeModelSpectrum(const CAnalysisState& state, const SoundWave* input,
                                    const SoundWave* output) {
    if (input == nullptr || input->Empty()) {
        SpectrumValues v;
        v.line = kNoWaveLine;
        return v;
    }
    // The gain compares input and output over the same frames, so an output of another length is
    // treated like a missing one.
    if (output == nullptr || output->Empty() || output->Frames() != input->Frames()) {
        SpectrumValues v;
        v.line = "No spectrum: the filtered wave could not be made.";
        return v;
    }
    // The samples are kept as floats and the estimate takes doubles, so the first channel is
    // widened into copies that live until SpectraOf returns.
    const std::vector<double> in(input->channels.front().begin(), input->channels.front().end());
    const std::vector<double> out(output->channels.front().begin(), output->channels.front().end());
    return SpectraOf(state, in, out);
}

// The state is not const because filtering fills its output arrays. The order matters: filter,
// complete, and only then take the spans.
SpectrumValues ComputeSpectrum(CAnalysisState& state) {
    SpectrumValues v;
    // The output as the filter really makes it (its start, its clipping), filtered with this
    // paint's coefficients, as the view's own pictures would have it.
    if (!state.FilterWaveForPicture(0)) {
        v.line = "No spectrum: out of memory to filter the wave.";
        return v;
    }
    // The spectrum reads the whole output, not only a picture's head.
    state.CompleteOutput();
    const CAnalysisState& read = state;
    // A negative count is taken as zero, since the cast to an unsigned type would otherwise turn
    // it into a huge length.
    const auto count = static_cast<std::size_t>(std::max(0, read.m_nSampleCount));
    const std::span<const double> in = read.m_pInL.span().first(count);
    const std::span<const double> out = read.m_pOutL.span().first(count);
    return SpectraOf(state, in, out);
}

// A wave built from the state's arrays: the first m_nSampleCount samples of each channel
// it has, in the integers they were read as. summaries: when not null, each channel's summary
// is built too, a block at a time right after the block is converted, still in the cache.
SoundWave WaveOfArrays(const CAnalysisState& state, const std::string& name, const double* left,
                       const double* right, std::vector<CWaveSummary>* summaries) {
    // Copies the arrays into a wave of its own, so that later filtering in the state does not
    // alter what is drawn. Without 8 bits per sample the full scale is that of 16-bit samples.
    SoundWave w;
    w.name = name;
    w.samplesPerSec = state.m_nSamplesPerSec;
    w.bitsPerSample = state.m_nBitsPerSample;
    w.fullScale = state.m_nBitsPerSample == 8 ? 128.0 : 32768.0;
    const auto n = static_cast<std::size_t>(std::max(0, state.m_nSampleCount));
    // Any channel count other than 2 is treated as mono, and the right array is then not read.
    const int channels = state.m_nChannels == 2 ? 2 : 1;
    w.channels.resize(static_cast<std::size_t>(channels));
    if (summaries != nullptr) {
        // Replaces whatever the vector held by empty summaries, because the loop below appends to
        // them.
        summaries->assign(static_cast<std::size_t>(channels), {});
    }
    const double* arrays[2] = {left, right};
    // 16384 floats are 64 KiB. A channel of 40000 samples goes in blocks of 16384, 16384 and 7232.
    constexpr std::size_t kChunk = std::size_t{1} << 14;
    for (int c = 0; c < channels; ++c) {
        const auto k = static_cast<std::size_t>(c);
        std::vector<float>& out = w.channels[k];
        // Sized in full before the loop, so that the storage stays in place while parts of it are
        // passed to the summary.
        out.resize(n);
        CWaveSummary* summary = summaries != nullptr ? &(*summaries)[k] : nullptr;
        if (summary != nullptr) {
            summary->Reserve(n);
        }
        for (std::size_t at = 0; at < n; at += kChunk) {
            const std::size_t m = std::min(kChunk, n - at);
            for (std::size_t i = at; i < at + m; ++i) {
                // A float represents integers up to 2^24 exactly, so 8-bit and 16-bit sample
                // values survive the conversion unchanged.
                out[i] = static_cast<float>(arrays[c][i]);
            }
            if (summary != nullptr) {
                summary->Append(std::span<const float>(out).subspan(at, m));
            }
        }
    }
    return w;
}

// Builds the summaries in a separate pass over a wave that already exists. A null wave gives an
// empty vector, so the caller still has something to point at.
std::vector<CWaveSummary> SummariesOf(const SoundWave* wave) {
    std::vector<CWaveSummary> s;
    if (wave == nullptr) {
        return s;
    }
    s.resize(wave->channels.size());
    for (std::size_t c = 0; c < s.size(); ++c) {
        s[c].Reserve(wave->channels[c].size());
        s[c].Append(wave->channels[c]);
    }
    return s;
}

// Whether a reader's summaries are those of the wave: one a channel, each as long.
bool Fits(const std::vector<CWaveSummary>* summaries, const SoundWave* wave) {
    // Checks shape alone, not content: summaries of another wave with the same channels and
    // lengths would pass. That they belong to this wave is for the generation or serial in the key
    // to ensure.
    if (summaries == nullptr || wave == nullptr || summaries->size() != wave->channels.size()) {
        return false;
    }
    for (std::size_t c = 0; c < summaries->size(); ++c) {
        if ((*summaries)[c].Frames() != wave->channels[c].size()) {
            return false;
        }
    }
    return true;
}

// The part after the last slash: "a/b.wav" gives "b.wav", and a name without a slash is returned
// as it is.
std::string WaveName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Holds one slot for each kind of result, two for the time responses, with the inputs it was
// computed from. A slot is checked when it is asked for and replaced when its key differs, so a
// change of coefficients costs nothing for views that are not looked at.
struct CAnalysisViews::Kept {
    Computations counts;

    // Because first and last belong to the key, a zoom or a pan brings a new analysis. The choice
    // of phase is not a field: it acts through first and last, and over the whole axis switching
    // it reuses the kept analysis, which holds both phases.
    struct Frequency {
        CascadeKey cascade;
        double fs = 0.0;
        FrequencyScale scale = FrequencyScale::Linear;
        std::size_t points = 0;
        std::size_t first = 0;
        std::size_t last = 0;
        bool perSection = false;
        FrequencyData data;
    };
    std::optional<Frequency> frequency;

    struct Time {
        CascadeKey cascade;
        TimeResponseResult result;
    };
    std::optional<Time> time[2]; // impulse, step

    // The fitted window is kept with the roots it was fitted to, so both change together. A window
    // chosen by zooming or panning lives in the settings and does not disturb this slot.
    struct Roots {
        CascadeKey cascade;
        StateRoots roots;
        PlaneWindow fit;
    };
    std::optional<Roots> roots;

    struct Spectrum {
        CascadeKey cascade;
        double fs = 0.0;
        // Holds either the caller's generation or the state's serial. The two are counted
        // independently and may be equal by chance, which is why given is compared as well.
        std::uint64_t serial = 0;
        bool given = false; // the model's waves, of givenGeneration
        SpectrumValues values;
    };
    std::optional<Spectrum> spectrum;

    // The waves handed in, or none (the state's), and their readers' summaries.
    const SoundWave* givenInput = nullptr;
    const SoundWave* givenOutput = nullptr;
    const std::vector<CWaveSummary>* givenInputSummaries = nullptr;
    const std::vector<CWaveSummary>* givenOutputSummaries = nullptr;
    // The waves are not copied, so new contents at the same address show up only through a changed
    // generation.
    std::uint64_t givenGeneration = 0;
    bool given = false;
    // Not part of any key: WavesFor writes it into the kept copies when they are reused, so a new
    // name alone does not cause filtering or copying.
    std::string stateWaveName;

    // input and output point either at the caller's waves or at ownInput and ownOutput in this
    // same object. Moving the object would leave the second kind pointing at the old one, so
    // WavesFor sets them again after its move.
    struct WaveValues {
        bool given = false;
        std::uint64_t generation = 0; // given: the caller's; else the state's serial
        CascadeKey cascade;           // the state's output's
        SoundWave ownInput, ownOutput;
        const SoundWave* input = nullptr;
        const SoundWave* output = nullptr;
        // The summaries drawn: a reader's (given, or the state's input's), or built ones.
        std::vector<CWaveSummary> builtInput, builtOutput;
        const std::vector<CWaveSummary>* inputSummary = nullptr;
        const std::vector<CWaveSummary>* outputSummary = nullptr;
        const std::vector<CWaveSummary>* readInput = nullptr;
        const std::vector<CWaveSummary>* readOutput = nullptr;
    };
    // The summaries of wave: the reader's when they fit it, else built into `built`.
    const std::vector<CWaveSummary>* SummariesFor(const SoundWave* wave,
                                                  const std::vector<CWaveSummary>* read,
                                                  std::vector<CWaveSummary>& built) {
        // The result is never null: for a missing wave it points at an empty vector, which lets
        // Paint dereference it without a test.
        if (Fits(read, wave)) {
            return read;
        }
        // For the state's waves WaveOfArrays may have filled built already while copying; it then
        // fits and is not built a second time. The count below includes it either way.
        if (!Fits(&built, wave)) {
            built = SummariesOf(wave);
        }
        counts.summaries += static_cast<int>(built.size());
        return &built;
    }
    std::optional<WaveValues> wave;

    // The reference stays good until a call with other inputs replaces the slot. A failed analysis
    // is kept too, so an unusable cascade is not analysed again at each paint.
    const FrequencyData& FrequencyFor(const CAnalysisState& state,
                                      const AnalysisViewSettings& settings) {
        const Cascade cascade = CascadeOf(state);
        const FrequencyAnalysisOptions o = FrequencyOptionsFor(state, settings);
        const bool same = frequency && frequency->cascade.Matches(cascade) &&
                          SameBits(frequency->fs, o.fs) && frequency->scale == o.scale &&
                          frequency->points == o.points && frequency->first == o.first &&
                          frequency->last == o.last && frequency->perSection == o.perSection;
        if (!same) {
            ++counts.frequency;
            FrequencyAnalysisResult r = AnalyseFrequency(cascade, o);
            frequency = Frequency{CascadeKey::Of(cascade),
                                  o.fs,
                                  o.scale,
                                  o.points,
                                  o.first,
                                  o.last,
                                  o.perSection,
                                  {std::move(r.analysis), r.ok, std::move(r.reason)}};
        }
        return frequency->data;
    }

    // The two responses have separate slots, so switching between the impulse and step views
    // computes each once for a given cascade.
    const TimeResponseResult& TimeFor(const CAnalysisState& state, bool step) {
        const Cascade cascade = CascadeOf(state);
        std::optional<Time>& t = time[step ? 1 : 0];
        if (!t || !t->cascade.Matches(cascade)) {
            ++counts.timeResponse;
            t = Time{CascadeKey::Of(cascade), TimeResponseFor(state, step)};
        }
        return t->result;
    }

    const Roots& RootsFor(const CAnalysisState& state) {
        const Cascade cascade = CascadeOf(state);
        if (!roots || !roots->cascade.Matches(cascade)) {
            ++counts.roots;
            StateRoots r = RootsOf(state);
            // The fit must be computed before r is moved into the slot on the next statement.
            const PlaneWindow fit = FitPlaneWindow(r.poles, r.zeros);
            roots = Roots{CascadeKey::Of(cascade), std::move(r), fit};
        }
        return *roots;
    }

    // The rate is in the key because it sets the frequencies of the bins; the cascade is there
    // because the designed gain depends on it, and for the state's wave the output too.
    const SpectrumValues& SpectrumFor(CAnalysisState& state) {
        const Cascade cascade = CascadeOf(state);
        const std::uint64_t serial = given ? givenGeneration : state.WaveSerial();
        const bool same = spectrum && spectrum->cascade.Matches(cascade) &&
                          SameBits(spectrum->fs, state.m_fs) && spectrum->given == given &&
                          spectrum->serial == serial;
        if (!same) {
            ++counts.spectrum;
            spectrum = Spectrum{CascadeKey::Of(cascade), state.m_fs, serial, given,
                                given ? ComputeModelSpectrum(state, givenInput, givenOutput)
                                      : ComputeSpectrum(state)};
        }
        return spectrum->values;
    }

    // Returns the waves and summaries to draw, copying and filtering only when something they
    // depend on has changed. Input and output may be null; the summaries are not.
    const WaveValues& WavesFor(CAnalysisState& state) {
        const std::string& name = stateWaveName;
        const Cascade cascade = CascadeOf(state);
        bool same = false;
        if (wave && wave->given == given) {
            // Waves handed in are recognised by generation and by all four pointers; the cascade
            // is left out because their output was made by the caller. The state's own output is
            // filtered here, so the cascade counts for it.
            same = given ? wave->generation == givenGeneration && wave->input == givenInput &&
                               wave->output == givenOutput &&
                               wave->readInput == givenInputSummaries &&
                               wave->readOutput == givenOutputSummaries
                         : wave->generation == state.WaveSerial() && wave->cascade.Matches(cascade);
        }
        if (same) {
            if (!given) {
                wave->ownInput.name = wave->ownOutput.name = name;
            }
            return *wave;
        }
        ++counts.waves;
        wave.reset(); // the old summaries go before the new ones are built
        WaveValues w;
        w.given = given;
        if (given) {
            w.generation = givenGeneration;
            w.input = givenInput;
            w.output = givenOutput;
            w.readInput = givenInputSummaries;
            w.readOutput = givenOutputSummaries;
        } else {
            w.generation = state.WaveSerial();
            w.cascade = CascadeKey::Of(cascade);
            // Without a loaded wave both pointers stay null and the view says that there is none.
            if (state.m_bWaveLoaded == 1) {
                // The read's summaries when it built them (they stay with the state until
                // the next input pair, which changes the serial this value is kept by);
                // else built beside the copy.
                w.readInput = state.InputSummaries();
                // The read's summaries are used when there is one for each channel the copy will
                // have. Otherwise builtInput is passed, and they are made during the copy.
                const bool read = w.readInput != nullptr &&
                                  w.readInput->size() == (state.m_nChannels == 2 ? 2U : 1U);
                w.ownInput = WaveOfArrays(state, name, state.m_pInL.data(), state.m_pInR.data(),
                                          read ? nullptr : &w.builtInput);
                w.input = &w.ownInput;
                // What the write command writes: the whole filtering with the cascade of now,
                // its summary built as its copy is made.
                if (state.FilterWaveForPicture(0)) {
                    // If the filtering fails this is skipped, the output stays null and the view
                    // has the input alone.
                    state.CompleteOutput();
                    w.ownOutput = WaveOfArrays(state, name, state.m_pOutL.data(),
                                               state.m_pOutR.data(), &w.builtOutput);
                    w.output = &w.ownOutput;
                }
            }
        }
        wave = std::move(w);
        // The pointers of a wave built here follow it into the kept value.
        if (!wave->given) {
            // The old pointer is used only to tell whether there was a wave; it still refers to
            // the local w, so the address is replaced by that of the kept copy.
            wave->input = wave->input != nullptr ? &wave->ownInput : nullptr;
            wave->output = wave->output != nullptr ? &wave->ownOutput : nullptr;
        }
        // Must follow the move, because the results may point at builtInput and builtOutput inside
        // the kept value.
        wave->inputSummary = SummariesFor(wave->input, wave->readInput, wave->builtInput);
        wave->outputSummary = SummariesFor(wave->output, wave->readOutput, wave->builtOutput);
        return *wave;
    }
};

CAnalysisViews::CAnalysisViews() : m_kept(std::make_unique<Kept>()) {}
// Defined here, where Kept is complete, because the unique_ptr needs the whole type to delete it.
CAnalysisViews::~CAnalysisViews() = default;

// Only stores the arguments; the next paint or description compares them with its keys. The waves
// and summaries must stay alive while they are set here, and generation must change whenever their
// contents do.
void CAnalysisViews::SetWaves(const SoundWave* input, const SoundWave* output,
                              std::uint64_t generation,
                              const std::vector<CWaveSummary>* inputSummaries,
                              const std::vector<CWaveSummary>* outputSummaries) {
    // A single non-null wave is enough to set the state's own aside; two nulls bring them back.
    m_kept->given = input != nullptr || output != nullptr;
    m_kept->givenInput = input;
    m_kept->givenOutput = output;
    m_kept->givenInputSummaries = inputSummaries;
    m_kept->givenOutputSummaries = outputSummaries;
    m_kept->givenGeneration = generation;
}

void CAnalysisViews::SetStateWaveName(const std::string& name) {
    m_kept->stateWaveName = name;
}

// Filters and copies first when the kept waves are out of date. The pointers may be null, and
// those to the state's waves hold until a later call rebuilds the copies.
CAnalysisViews::Waves CAnalysisViews::CurrentWaves(CAnalysisState& state) {
    const Kept::WaveValues& w = m_kept->WavesFor(state);
    return {w.input, w.output};
}

const CAnalysisViews::Computations& CAnalysisViews::Counts() const {
    return m_kept->counts;
}

namespace {

void PaintWave(CDrawingSurface& dc, const CAnalysisViews::Waves& waves,
               const std::vector<CWaveSummary>& inSum, const std::vector<CWaveSummary>& outSum,
               const AnalysisViewSettings& settings, const PlotRect& whole) {
    // This test comes before the channel is clamped, since the clamp needs at least one channel
    // for its bounds to be in order.
    if (waves.input == nullptr || waves.input->Empty()) {
        dc.TextOut(whole.x + 50, whole.y + 50, "No wave yet: read a wave to see it.");
        return;
    }
    const SoundWave& in = *waves.input;
    WaveViewData data;
    data.name = WaveName(in.name);
    data.rate = in.samplesPerSec;
    data.fullScale = in.fullScale;
    data.channels = in.ChannelCount();
    // A channel chosen for a stereo wave falls back to the last one there is: channel 1 on a mono
    // wave becomes 0.
    data.channel = std::clamp(settings.waveChannel, 0, data.channels - 1);
    const auto c = static_cast<std::size_t>(data.channel);
    data.input = {in.channels[c], &inSum[c]};
    // The output is optional: when it is missing or lacks this channel, data.output keeps its
    // default and the input is drawn alone.
    if (waves.output != nullptr && c < waves.output->channels.size() && c < outSum.size()) {
        data.output = {waves.output->channels[c], &outSum[c]};
    }
    const TimeSpan shown = VisibleTimeSpan(settings, in.Seconds());
    data.from = shown.from;
    data.to = shown.to;
    data.automaticScale = settings.waveAutoScale;
    data.cursor = settings.waveCursor;
    data.selection = settings.waveSelection;
    DrawWaveView(dc, whole, data);
}

} // namespace

// Each case gets its result from the matching slot of Kept, and shows one line of text in its
// place when there is no result. Without coefficients no view is drawn at all, not even that of
// the wave.
void CAnalysisViews::Paint(CDrawingSurface& dc, CAnalysisState& state,
                           const AnalysisViewSettings& settings, const PlotRect& whole) {
    if (state.m_bCoeffLoaded == 0) {
        dc.TextOut(whole.x + 50, whole.y + 50, kNoCoefficientsLine);
        return;
    }
    switch (settings.view) {
    case AnalysisView::None:
        return;
    case AnalysisView::Wave: {
        const Kept::WaveValues& w = m_kept->WavesFor(state);
        PaintWave(dc, {w.input, w.output}, *w.inputSummary, *w.outputSummary, settings, whole);
        return;
    }
    case AnalysisView::Spectrum: {
        if (state.m_bWaveLoaded == 0 && !m_kept->given) {
            dc.TextOut(whole.x + 50, whole.y + 50, kNoWaveLine);
            return;
        }
        const SpectrumValues& v = m_kept->SpectrumFor(state);
        if (!v.ok) {
            dc.TextOut(whole.x + 50, whole.y + 50, v.line);
            return;
        }
        SpectrumViewData data;
        data.fs = state.m_fs;
        data.hz = v.hz;
        data.inputDb = v.inputDb;
        data.outputDb = v.outputDb;
        data.measuredGainDb = v.measuredDb;
        data.designedGainDb = v.designedDb;
        data.segmentLength = v.segmentLength;
        data.segments = v.segments;
        // The spectrum and the frequency response share one zoom, so a range chosen in one view is
        // seen in the other.
        DrawSpectrumView(dc, whole, data, VisibleFrequencyAxis(settings, state.m_fs));
        return;
    }
    case AnalysisView::Frequency: {
        const FrequencyData& data = m_kept->FrequencyFor(state, settings);
        if (!data.ok) {
            dc.TextOut(whole.x + 50, whole.y + 50, "No frequency response: " + data.reason);
            return;
        }
        FrequencyViewData view;
        view.fs = state.m_fs;
        view.hz = data.analysis.hz;
        view.unwrapped = settings.unwrapPhase;
        view.cascade = CurvesOf(data.analysis.cascade, settings.unwrapPhase);
        // There are section curves here when settings.perSection asked for them, which is part of
        // the kept analysis's key.
        for (const ResponseCurves& s : data.analysis.sections) {
            view.sections.push_back(CurvesOf(s, settings.unwrapPhase));
        }
        DrawFrequencyView(dc, whole, view, VisibleFrequencyAxis(settings, state.m_fs));
        return;
    }
    case AnalysisView::Impulse:
    case AnalysisView::Step: {
        const bool step = settings.view == AnalysisView::Step;
        const TimeResponseResult& r = m_kept->TimeFor(state, step);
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
        const Kept::Roots& roots = m_kept->RootsFor(state);
        // The same choice as CurrentPlane makes, but with the kept fit, so the roots are not
        // solved again while painting.
        const PlaneWindow w = settings.plane.value_or(roots.fit);
        DrawPoleZeroView(dc, whole, roots.roots.poles, roots.roots.zeros, w);
        return;
    }
    }
}

// For a single picture: the views live for this call, so everything is computed afresh. The
// generation of 1 has nothing to be compared with.
void PaintAnalysisPicture(CDrawingSurface& dc, CAnalysisState& state,
                          const AnalysisViewSettings& settings, const PlotRect& whole,
                          const SoundWave* input, const SoundWave* output) {
    CAnalysisViews views;
    views.SetWaves(input, output, 1);
    views.Paint(dc, state, settings, whole);
}

namespace {

// Reads the curves at the grid point nearest the pointer, so the numbers shown are computed values
// and not interpolated ones. A null known makes it run the analysis itself; outside the three
// panels the answer is empty.
std::string DescribeFrequency(const CAnalysisState& state, const AnalysisViewSettings& settings,
                              const PlotRect& whole, int x, int y, const FrequencyData* known) {
    const FrequencyViewLayout layout = LayoutFrequencyView(whole);
    const bool inside =
        layout.gain.Contains(x, y) || layout.phase.Contains(x, y) || layout.delay.Contains(x, y);
    if (!inside) {
        return {};
    }
    const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, state.m_fs);
    // The pointer is measured against the gain panel's left edge and width whichever of the three
    // panels it is in.
    const CFrequencyAxis axis(shown.log, shown.lo, shown.hi, layout.gain.x, layout.gain.w);
    std::optional<FrequencyData> fresh;
    if (known == nullptr) {
        // fresh owns the analysis for the rest of the function, and known then points into it.
        fresh = AnalyseForView(state, settings);
        known = &*fresh;
    }
    const FrequencyData& data = *known;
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

// Spreads the n samples over the panel's width and takes the nearest to the pointer: with 101
// samples on 500 pixels, pixel 253 falls at 50.6 and reads sample 51. The rate enters only to give
// the time in milliseconds.
std::string DescribeTime(const CAnalysisState& state, const AnalysisViewSettings& settings,
                         const PlotRect& whole, int x, int y, const TimeResponseResult& t) {
    const PlotRect r = LayoutTimeResponseView(whole);
    if (!r.Contains(x, y) || !t.ok || t.response.values.empty()) {
        return {};
    }
    static_cast<void>(settings);
    const std::size_t n = t.response.values.size();
    const double span = n > 1 ? static_cast<double>(n - 1) : 1.0;
    const auto k = static_cast<std::size_t>(
        std::clamp(std::round((x - r.x) / static_cast<double>(r.w) * span), 0.0, span));
    return FormatLabel("n = %zu  t = %.4f ms  value = %.9g", k,
                       state.m_fs > 0.0 ? k / state.m_fs * 1000.0 : 0.0, t.response.values[k]);
}

std::string DescribeWave(const CAnalysisViews::Waves& waves, const AnalysisViewSettings& settings,
                         const PlotRect& whole, int x, int y) {
    const WaveViewLayout layout = LayoutWaveView(whole);
    if ((!layout.input.Contains(x, y) && !layout.output.Contains(x, y)) || waves.input == nullptr ||
        waves.input->Empty()) {
        return {};
    }
    const SoundWave& in = *waves.input;
    const double t = TimeAt(settings, in.Seconds(), whole, x);
    const auto c =
        static_cast<std::size_t>(std::clamp(settings.waveChannel, 0, in.ChannelCount() - 1));
    // At the right edge t equals the wave's length, which is one frame too far: 1 s at 8000 frames
    // a second gives 8000, and the last frame is 7999.
    const auto frame = std::min(in.Frames() - 1, static_cast<std::size_t>(t * in.samplesPerSec));
    // Short, so that the status bar's pane never asks for a wider window.
    std::string text =
        FormatLabel("t = %.6f s  in = %.6g", t, static_cast<double>(in.channels[c][frame]));
    // The output is checked for both channel and frame because it need not match the input; when
    // it falls short, the line gives the input alone.
    if (waves.output != nullptr && c < waves.output->channels.size() &&
        frame < waves.output->channels[c].size()) {
        text += FormatLabel("  out = %.6g", static_cast<double>(waves.output->channels[c][frame]));
    }
    return text;
}

} // namespace

// Describes a point without any kept results, so the frequency and time views are computed anew at
// each call, and the wave and spectrum views give the position alone. CAnalysisViews::Describe is
// the one that reuses what was painted.
std::string DescribePoint(const CAnalysisState& state, const AnalysisViewSettings& settings,
                          const PlotRect& whole, int x, int y) {
    if (state.m_bCoeffLoaded == 0) {
        return {};
    }
    switch (settings.view) {
    case AnalysisView::None:
        return {};
    case AnalysisView::Wave: {
        // The time alone: the samples come with the waves a CAnalysisViews keeps.
        const WaveViewLayout layout = LayoutWaveView(whole);
        if (!layout.input.Contains(x, y) && !layout.output.Contains(x, y)) {
            return {};
        }
        // The length comes from the state's counts, with zero when no rate is known; TimeAt then
        // gives 0.
        const double seconds =
            state.m_nSamplesPerSec > 0
                ? static_cast<double>(std::max(0, state.m_nSampleCount)) / state.m_nSamplesPerSec
                : 0.0;
        return FormatLabel("t = %.6f s", TimeAt(settings, seconds, whole, x));
    }
    case AnalysisView::Spectrum: {
        const SpectrumViewLayout layout = LayoutSpectrumView(whole);
        if (!layout.spectra.Contains(x, y) && !layout.gain.Contains(x, y)) {
            return {};
        }
        const FrequencyViewAxis shown = VisibleFrequencyAxis(settings, state.m_fs);
        const CFrequencyAxis axis(shown.log, shown.lo, shown.hi, layout.gain.x, layout.gain.w);
        return FormatLabel("f = %.6g Hz", axis.HzAt(x));
    }
    case AnalysisView::Frequency:
        return DescribeFrequency(state, settings, whole, x, y, nullptr);
    case AnalysisView::Impulse:
    case AnalysisView::Step:
        return DescribeTime(state, settings, whole, x, y,
                            TimeResponseFor(state, settings.view == AnalysisView::Step));
    case AnalysisView::PoleZero: {
        const CPlaneMapping m(whole, CurrentPlane(settings, state));
        if (!m.Square().Contains(x, y)) {
            return {};
        }
        const double re = m.ReAt(x);
        const double im = m.ImAt(y);
        // The angle runs from -pi to pi and a full turn is the sampling rate: at 48000 Hz an angle
        // of pi/2 is 12000 Hz, and points below the real axis read as negative frequencies.
        const double angle = std::atan2(im, re);
        return FormatLabel("z = %.6f %+.6fj  r = %.6f  angle = %.5f rad (%.2f Hz)", re, im,
                           std::hypot(re, im), angle, angle * state.m_fs / (2 * std::numbers::pi));
    }
    }
    return {};
}

// Uses the same slots as Paint, so moving the pointer over a painted view finds its results ready;
// before any paint, the first call does the work. The views not handled here go to DescribePoint.
std::string CAnalysisViews::Describe(CAnalysisState& state, const AnalysisViewSettings& settings,
                                     const PlotRect& whole, int x, int y) {
    if (state.m_bCoeffLoaded == 0) {
        return {};
    }
    switch (settings.view) {
    case AnalysisView::Wave:
        return DescribeWave(CurrentWaves(state), settings, whole, x, y);
    case AnalysisView::Frequency:
        return DescribeFrequency(state, settings, whole, x, y,
                                 &m_kept->FrequencyFor(state, settings));
    case AnalysisView::Impulse:
    case AnalysisView::Step:
        return DescribeTime(state, settings, whole, x, y,
                            m_kept->TimeFor(state, settings.view == AnalysisView::Step));
    default:
        return DescribePoint(state, settings, whole, x, y);
    }
}

namespace {

template <typename PaintView>
void DrawPageWith(CDrawingSurface& dc, int pageWidth, int pageHeight,
                  const std::vector<std::string>& header, PaintView&& paint) {
    const int width = kAnalysisPageWidth;
    // Lays the page out in units of its own, kAnalysisPageWidth across, with the height following
    // the page's shape: a page of 2100 by 2970 would be 1414 units high at a width of 1000. The
    // drawing thus looks the same at any printer resolution.
    const int height = std::max(
        100, static_cast<int>(static_cast<double>(pageHeight) / std::max(1, pageWidth) * width));
    // In this mode the window and viewport extents together set the scale, so it is selected
    // before they are.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(width, height);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(std::max(1, pageWidth), std::max(1, pageHeight));

    // Starts from the font in use, so that its face and style are kept. A width of 0 lets the
    // proportions follow from the height.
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
    // Leaves 20 units free on the left and right. The page's font is still selected while the view
    // is painted.
    paint(PlotRect{20, top, width - 40, viewHeight});

    // The earlier font goes back first, because a font must not be deleted while it is selected.
    dc.SelectFont(kept);
    dc.DeleteFont(font);
}

} // namespace

// Prints from views that live for this call alone, so everything is computed for the page.
void DrawAnalysisPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                      const std::vector<std::string>& header, CAnalysisState& state,
                      const AnalysisViewSettings& settings, const SoundWave* input,
                      const SoundWave* output) {
    CAnalysisViews views;
    views.SetWaves(input, output, 1);
    views.DrawPage(dc, pageWidth, pageHeight, header, state, settings);
}

// Paints through this object's kept results, so printing the view just shown repeats no analysis:
// the size of the picture is in none of the keys.
void CAnalysisViews::DrawPage(CDrawingSurface& dc, int pageWidth, int pageHeight,
                              const std::vector<std::string>& header, CAnalysisState& state,
                              const AnalysisViewSettings& settings) {
    DrawPageWith(dc, pageWidth, pageHeight, header,
                 [&](const PlotRect& r) { Paint(dc, state, settings, r); });
}

} // namespace kestrin
