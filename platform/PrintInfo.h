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
};

} // namespace kestrin
