/*
 * Adds a status bar to the frame during window creation, once the base class has done its own
 * part, and passes commands and pre-creation settings straight to the base.
 */
#include "MainFrm.h"

#include "ResourceTypes.h"
#include "StandardIds.h"
#include "Trace.h"

namespace kestrin {

// The array length must stay equal to the count of 5 handed to SetIndicators in OnCreate.
const int kStatusIndicators[5] = {
    ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
};

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

bool CMainFrame::OnCommand(int id) {
    // The window-creation message is the frame's only entry; commands go to the base.
    return CFrameBase::OnCommand(id);
}

bool CMainFrame::PreCreateWindow(CCreateParams& cs) {
    return CFrameBase::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CCreateContext& context) {
    if (CFrameBase::OnCreate(context) == -1) {
        return -1;
    }
    // The || attempts the panes only on a bar that was created.
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_STATUS_BAR_WINDOW) ||
        !m_wndStatusBar.SetIndicators(kStatusIndicators, 5)) {
        Trace("Failed to create status bar\n");
        return -1;
    }
    return 0;
}

} // namespace kestrin
