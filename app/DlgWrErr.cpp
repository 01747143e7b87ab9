/*
 * Shows a message and holds no data, so the exchange only calls the base class.
 */
#include "DlgWrErr.h"

#include "Resource.h"

namespace kestrin {

CDlgWrErr::CDlgWrErr(CFrameBase* pParent) : CModalDialog(IDD_DLG_WRERR, pParent) {}

CDlgWrErr::~CDlgWrErr() = default;

void CDlgWrErr::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
}

} // namespace kestrin
