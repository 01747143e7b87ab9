#pragma once
// The steps around one printed (or previewed, or exported) page: a fixed scale from screen
// units to device units and a print font of fixed size, then the picture drawn exactly as
// on screen, then the font that was selected before put back.
//
// The mapping is MM_ANISOTROPIC with window (0, 0) / (100, 50) and viewport (0, 0) /
// (550, 350): one logical unit becomes 5.5 device units across and 7 down, from the top-left
// corner of the device. The print font is the surface's current font with lfHeight 12 and
// lfWidth 6 (logical units) and every other field unchanged; it lives for this call only.
// The mapping is left in place afterwards, as a printer's page ends with it.

#include "DrawingSurface.h"

#include <functional>

namespace kestrin {

inline constexpr int kPrintWindowExtX = 100;
inline constexpr int kPrintWindowExtY = 50;
inline constexpr int kPrintViewportExtX = 550;
inline constexpr int kPrintViewportExtY = 350;
inline constexpr int kPrintFontHeight = 12;
inline constexpr int kPrintFontWidth = 6;

// drawPicture is the view's drawing routine; it is called once, on the same surface.
void DrawPrintPage(CDrawingSurface& dc, const std::function<void(CDrawingSurface&)>& drawPicture);

} // namespace kestrin
