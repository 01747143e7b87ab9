/*
 * Passes one number between m_dFs and the edit field; callers fill it before DoModal and use it
 * only after IDOK.
 */
#include "DlgFs.h"

#include "DdxRoutines.h"
#include "Resource.h"

namespace kestrin {

CDlgFs::CDlgFs(CFrameBase* pParent) : CModalDialog(IDD_DLG_FS, pParent), m_dFs(0.0) {}

CDlgFs::~CDlgFs() = default;

void CDlgFs::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_EDIT_FS, m_dFs);
}

} // namespace kestrin
