#pragma once
// The wave view: one channel of the wave as read (upper panel) and as filtered (lower panel)
// over one time axis in seconds, from `from` to `to`, filling the rectangle. Each pixel
// column of a panel is the smallest and largest sample of the frames its share of the time
// covers, taken from the channel's summary (WaveSummary.h) and the samples beside it, so a
// paint costs the width, not the wave's length. Column x (0 .. w - 1 from the panel's left
// edge) covers frames [floor(t(x) * rate), floor(t(x + 1) * rate)), at least the one frame
// under its left edge, t(x) = from + x / w * (to - from). Its line runs from the largest to
// the smallest value, stretched to reach the neighbouring column's range on its left so
// that the trace never breaks; a column without a number is left out.
//
// The amplitude axis is +-fullScale, or (automatic) the visible samples' range rounded to
// tick steps, per panel. The cursor is a vertical line across both panels, a selection its
// two edges and a band along the top of each panel.

#include "AnalysisPlot.h"
#include "WaveSummary.h"

#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kestrin {

inline constexpr ColorRef kWaveInputColour = Rgb(0, 0, 230);
inline constexpr ColorRef kWaveOutputColour = Rgb(220, 0, 0);
inline constexpr ColorRef kWaveCursorColour = Rgb(0, 150, 0);
inline constexpr ColorRef kWaveSelectionColour = Rgb(255, 160, 0);
inline constexpr const char* kTimeAxisName = "Time [s]";
inline constexpr const char* kWaveInputName = "Input";
inline constexpr const char* kWaveOutputName = "Output (filtered)";

// One panel's channel: its samples and their summary (null: none, the panel says so).
struct WaveTrace {
    std::span<const float> samples;
    const CWaveSummary* summary = nullptr;
};

struct WaveViewData {
    std::string name; // the wave's file, for the title
    double rate = 0.0;
    double fullScale = 1.0;
    int channel = 0; // shown, counted from 0
    int channels = 0;
    WaveTrace input;
    WaveTrace output;
    double from = 0.0; // seconds at the left edge
    double to = 0.0;   // seconds at the right edge
    bool automaticScale = false;
    double cursor = 0.0; // seconds
    std::optional<std::pair<double, double>> selection;
};

struct WaveViewLayout {
    PlotRect input, output;
};
WaveViewLayout LayoutWaveView(const PlotRect& whole);

// The frames column x of a panel of width w covers (see above), clamped to frames.
std::pair<std::size_t, std::size_t> ColumnFrames(double from, double to, double rate, int x, int w,
                                                 std::size_t frames);

void DrawWaveView(CDrawingSurface& dc, const PlotRect& whole, const WaveViewData& data);

} // namespace kestrin
