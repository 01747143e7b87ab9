#include "DlgWrErr.h"

#include "Resource.h"

namespace kestrin {

CDlgWrErr::CDlgWrErr(CFrameBase* pParent) : CModalDialog(IDD_DLG_WRERR, pParent) {}

CDlgWrErr::~CDlgWrErr() = default;

const CClassInfo& CDlgWrErr::ClassInfo() {
    static const CClassInfo info{"CDlgWrErr", nullptr};
    return info;
}
const CClassInfo& CDlgWrErr::GetClassInfo() const {
    return ClassInfo();
}

void CDlgWrErr::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
}

} // namespace kestrin
