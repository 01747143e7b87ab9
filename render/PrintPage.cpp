/*
 * Runs a view's drawing routine under a print mapping and a print font derived from the surface's
 * current one.
 */
#include "PrintPage.h"

namespace kestrin {

void DrawPrintPage(CDrawingSurface& dc, const std::function<void(CDrawingSurface&)>& drawPicture) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(kPrintWindowExtX, kPrintWindowExtY);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(kPrintViewportExtX, kPrintViewportExtY);

    LogFont description = dc.GetFontDescription(dc.GetCurrentFont());
    description.lfHeight = kPrintFontHeight;
    description.lfWidth = kPrintFontWidth;
    const FontHandle printFont = dc.CreateFont(description);
    const FontHandle kept = dc.SelectFont(printFont);

    drawPicture(dc);

    // The earlier font goes back first because GDI requires a font to be deselected before it is
    // deleted.
    dc.SelectFont(kept);
    dc.DeleteFont(printFont);
}

} // namespace kestrin
