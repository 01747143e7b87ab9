#pragma once
// What the print machinery tells a view about the job it is printing or previewing.

namespace kestrin {

struct CPrintInfo {
    bool bPreview = false; // drawing for the print preview, not the printer
    bool bDirect = false;  // print without showing the print dialog
    int nFromPage = 1;     // pages the user chose
    int nToPage = 1;
    int nCurPage = 1; // the page being drawn
    int nMaxPage = 0; // 0: the view set no page count, and one page is printed
    bool bContinuePrinting = true;
    // The printable area of the page being drawn, in device units of the page's surface
    // under its default mapping (0 outside a page).
    int nDrawWidth = 0;
    int nDrawHeight = 0;
};

} // namespace kestrin
