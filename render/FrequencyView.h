#pragma once
// The frequency view: the cascade's gain in dB, its phase in rad (wrapped to (-pi, pi], or
// unwrapped) and its group delay in samples (with the same delay in ms on the right) in
// three panels one above the other, over one frequency axis in Hz, linear or logarithmic,
// from lo to hi (a zoomed part of the grid). It fills the rectangle it is given.
//
// Values are drawn as handed in; nothing is computed from coefficients here. The gain scale
// is automatic: the finite gains of the visible part of the curves, rounded to tick steps and
// at most kGainSpan dB deep below their top. The delay scale holds the visible delays where
// the cascade's gain lies within kDelayGainWindow dB of its visible peak (next to a zero on the
// circle the delay is singular and would flatten the rest). The wrapped phase always shows
// -pi .. pi.
//
// Each section's curves (when handed in) are drawn first, dotted in the section's colour; the
// cascade's over them: gain red, phase green, delay blue.

#include "AnalysisPlot.h"

#include <span>
#include <string>
#include <vector>

namespace kestrin {

inline constexpr double kGainSpan = 160.0;
inline constexpr double kDelayGainWindow = 60.0;

inline constexpr ColorRef kGainColour = Rgb(220, 0, 0);
inline constexpr ColorRef kPhaseColour = Rgb(0, 150, 0);
inline constexpr ColorRef kDelayColour = Rgb(0, 0, 230);

// One response's curves, element k at frequency hz[k] of the view's grid.
struct FrequencyCurves {
    std::span<const double> gainDb;
    std::span<const double> phaseRad; // wrapped or unwrapped, as the view says
    std::span<const double> delaySamples;
};

struct FrequencyViewData {
    double fs = 0.0;
    std::span<const double> hz;
    FrequencyCurves cascade;
    std::vector<FrequencyCurves> sections; // empty: the cascade alone
    bool unwrapped = false;
};

struct FrequencyViewAxis {
    bool log = false;
    double lo = 0.0; // Hz at the left edge
    double hi = 0.0; // Hz at the right edge
};

// Where the three panels lie in the rectangle.
struct FrequencyViewLayout {
    PlotRect gain, phase, delay;
};
FrequencyViewLayout LayoutFrequencyView(const PlotRect& whole);

inline constexpr const char* kGainAxisName = "Gain [dB]";
inline constexpr const char* kPhaseAxisName = "Phase [rad]";
inline constexpr const char* kUnwrappedPhaseAxisName = "Phase, unwrapped [rad]";
inline constexpr const char* kDelayAxisName = "Group delay [samples]";
inline constexpr const char* kDelaySecondsAxisName = "[ms]";
inline constexpr const char* kFrequencyAxisName = "Frequency [Hz]";

void DrawFrequencyView(CDrawingSurface& dc, const PlotRect& whole, const FrequencyViewData& data,
                       const FrequencyViewAxis& axis);

} // namespace kestrin
