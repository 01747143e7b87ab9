#pragma once
// The zoomable pole-zero view: the z-plane of the roots handed in, in the largest square
// that fits the rectangle beside a legend (the two in the middle of a wide one), showing the window
// [cre - half, cre + half] x [cim - half, cim + half]. The unit circle is smooth at any zoom: only
// its visible arc is drawn, in steps of at most about two units. Poles are x coloured by their
// stability (inside the circle, on it within kUnitCircleTolerance, outside), zeros o in one colour;
// coinciding roots of one kind get their count beside the mark. Round ticks on both axes,
// a dotted grid and the axes through z = 0 where they are in view.

#include "AnalysisPlot.h"
#include "StageAnalysis.h"

#include <span>
#include <vector>

namespace kestrin {

struct PlaneWindow {
    double cre = 0.0;
    double cim = 0.0;
    double half = 1.25; // half the side of the square shown
};

// The window that holds every finite root and the unit circle with a margin.
PlaneWindow FitPlaneWindow(std::span<const ComplexRoot> poles, std::span<const ComplexRoot> zeros);

// The square plot of the view in the rectangle and the mapping between it and the z-plane.
class CPlaneMapping {
public:
    CPlaneMapping(const PlotRect& whole, const PlaneWindow& window);
    const PlotRect& Square() const { return m_square; }
    double XOf(double re) const;
    double YOf(double im) const;
    double ReAt(double x) const;
    double ImAt(double y) const;
    const PlaneWindow& Window() const { return m_window; }

private:
    PlotRect m_square;
    PlaneWindow m_window;
};

inline constexpr ColorRef kStablePoleColour = Rgb(0, 150, 0);
inline constexpr ColorRef kMarginalPoleColour = Rgb(230, 130, 0);
inline constexpr ColorRef kUnstablePoleColour = Rgb(220, 0, 0);
inline constexpr ColorRef kZeroColour = Rgb(0, 0, 230);
inline constexpr ColorRef kUnitCircleColour = Rgb(128, 128, 128);

inline constexpr const char* kPoleZeroViewTitle = "Poles (x) and zeros (o)";

// The colour of a pole of this radius.
ColorRef PoleColour(double radius);

void DrawPoleZeroView(CDrawingSurface& dc, const PlotRect& whole,
                      std::span<const ComplexRoot> poles, std::span<const ComplexRoot> zeros,
                      const PlaneWindow& window);

} // namespace kestrin
