#pragma once
// The spectrum view: the power spectral densities of a wave as read and as the filter wrote
// it (in dB, 10 log10 of the density), and below them the measured gain (output over input,
// in dB) beside the gain the coefficients design, over one frequency axis in Hz, linear or
// logarithmic, filling the rectangle. Values are drawn as handed in; bins that are not
// finite (no power in the input) break the curves.
//
// Both scales are automatic: the densities from their visible finite values, at most
// kSpectrumSpan dB deep; the gains from the designed gain where it lies within kGainSpan of
// its peak, and at least 10 dB tall.

#include "AnalysisPlot.h"
#include "FrequencyView.h"

#include <span>

namespace kestrin {

inline constexpr double kSpectrumSpan = 160.0;
inline constexpr ColorRef kInputSpectrumColour = Rgb(0, 0, 230);
inline constexpr ColorRef kOutputSpectrumColour = Rgb(220, 0, 0);
inline constexpr ColorRef kDesignedGainColour = Rgb(0, 150, 0);
inline constexpr const char* kSpectrumAxisName = "PSD [dB]: input (blue), output (red)";
inline constexpr const char* kMeasuredGainAxisName =
    "Gain [dB]: measured output/input (red), designed (green)";

struct SpectrumViewData {
    double fs = 0.0;
    std::span<const double> hz;
    std::span<const double> inputDb;
    std::span<const double> outputDb;
    std::span<const double> measuredGainDb;
    std::span<const double> designedGainDb;
    std::size_t segmentLength = 0;
    std::size_t segments = 0;
};

struct SpectrumViewLayout {
    PlotRect spectra, gain;
};
SpectrumViewLayout LayoutSpectrumView(const PlotRect& whole);

void DrawSpectrumView(CDrawingSurface& dc, const PlotRect& whole, const SpectrumViewData& data,
                      const FrequencyViewAxis& axis);

} // namespace kestrin
