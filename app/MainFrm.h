#pragma once
// The main frame: the framework's frame with one status bar of five panes (message, ｶﾅ,
// CAP, NUM, SCRL). No tool bar is created.

#include "FrameBase.h"
#include "StatusBar.h"

namespace kestrin {

class CMainFrame : public CFrameBase {
public:
    CMainFrame();
    static constexpr std::string_view kClassName = "CMainFrame";
    ~CMainFrame() override;
    bool OnCommand(int id) override;
    bool PreCreateWindow(CCreateParams& cs) override;
    int OnCreate(CCreateContext& context) override;

    CStatusBar m_wndStatusBar;
};

// The panes of the status bar, in order.
extern const int kStatusIndicators[5];

} // namespace kestrin
