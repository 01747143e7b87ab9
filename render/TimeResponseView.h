#pragma once
// The impulse or step response view: the values handed in against the sample index n (and
// the time n / fs in ms under it) in one panel filling the rectangle, a title naming the
// response and how its length came about, and for a step the final value as a dotted line.
//
// A response longer than twice the panel's width is drawn as the smallest and largest value
// of each pixel column (joined to the next column), so a million samples cost a paint of
// the width; a shorter one as a line through the points, an impulse response with a stem
// to each point when they are at least four units apart.
// The value scale is automatic and always holds 0 (and the final value).

#include "AnalysisPlot.h"

#include <span>
#include <string>

namespace kestrin {

inline constexpr ColorRef kTimeResponseColour = Rgb(0, 0, 230);
inline constexpr ColorRef kFinalValueColour = Rgb(220, 0, 0);

struct TimeResponseViewData {
    std::span<const double> values;
    bool step = false;
    double fs = 0.0;
    double finalValue = 0.0; // drawn for a step
    std::string note;        // how the length came about, shown after the title
};

inline constexpr const char* kImpulseTitle = "Impulse response";
inline constexpr const char* kStepTitle = "Step response";
inline constexpr const char* kSampleAxisName = "n [samples]";
inline constexpr const char* kAmplitudeAxisName = "Amplitude";

// The panel inside the rectangle (for the pointer's readout).
PlotRect LayoutTimeResponseView(const PlotRect& whole);

void DrawTimeResponseView(CDrawingSurface& dc, const PlotRect& whole,
                          const TimeResponseViewData& data);

} // namespace kestrin
