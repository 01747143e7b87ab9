#pragma once
// The view: the framework's view holding the whole analysis state of the tool directly (it
// is a CAnalysisState). Created by the framework from its class description when the main
// frame is made; the state lives until the main window closes. New and opened documents
// keep the same view, so they change nothing of the state.

#include "AnalysisState.h"
#include "ViewBase.h"

namespace kestrin {

class CKestrinView : public CViewBase, public CAnalysisState {
public:
    CKestrinView();
    static const CClassInfo& ClassInfo();
    const CClassInfo& GetClassInfo() const override;
    ~CKestrinView() override;
    bool OnCommand(int id) override;
    bool PreCreateWindow(CCreateParams& cs) override;
    void OnDraw(CDrawingSurface& dc) override;
};

} // namespace kestrin
