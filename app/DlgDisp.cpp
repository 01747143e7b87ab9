/*
 * Carries one radio-button index between m_nDisp and the dialog; the view sets it before DoModal
 * and takes it back only on IDOK.
 */
#include "DlgDisp.h"

#include "DdxRoutines.h"
#include "Resource.h"

namespace kestrin {

CDlgDisp::CDlgDisp(CFrameBase* pParent) : CModalDialog(IDD_DLG_DISP, pParent), m_nDisp(-1) {}

CDlgDisp::~CDlgDisp() = default;

void CDlgDisp::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_RADIO_RESP, m_nDisp);
}

} // namespace kestrin
