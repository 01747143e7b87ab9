#include "KestrinView.h"

namespace kestrin {

CKestrinView::CKestrinView() = default;

const CClassInfo& CKestrinView::ClassInfo() {
    static const CClassInfo info{"CKestrinView", &CreateInstance<CKestrinView>};
    return info;
}
const CClassInfo& CKestrinView::GetClassInfo() const {
    return ClassInfo();
}

CKestrinView::~CKestrinView() = default;

bool CKestrinView::OnCommand(int id) {
    static const CCommandTable<CKestrinView> table{};
    return table.Dispatch(*this, id) || CViewBase::OnCommand(id);
}

bool CKestrinView::PreCreateWindow(CCreateParams& cs) {
    return CViewBase::PreCreateWindow(cs);
}

void CKestrinView::OnDraw(CDrawingSurface& /*dc*/) {
    // The picture (introduction, charts, table) is drawn by the painting code once it is
    // tied in; until then the view shows its erased background.
}

} // namespace kestrin
