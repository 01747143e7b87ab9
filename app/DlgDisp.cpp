#include "DlgDisp.h"

#include "Resource.h"

namespace kestrin {

CDlgDisp::CDlgDisp(CFrameBase* pParent) : CModalDialog(IDD_DLG_DISP, pParent), m_nDisp(-1) {}

CDlgDisp::~CDlgDisp() = default;

const CClassInfo& CDlgDisp::ClassInfo() {
    static const CClassInfo info{"CDlgDisp", nullptr};
    return info;
}
const CClassInfo& CDlgDisp::GetClassInfo() const {
    return ClassInfo();
}

void CDlgDisp::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_RADIO_RESP, m_nDisp);
}

} // namespace kestrin
