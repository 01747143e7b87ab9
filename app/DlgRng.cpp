/*
 * Moves three independent numbers between the members and their edit fields. The view overwrites
 * the initial zeros with its current ranges before DoModal and copies the members back only on
 * IDOK.
 */
#include "DlgRng.h"

#include "DdxRoutines.h"
#include "Resource.h"

namespace kestrin {

CDlgRng::CDlgRng(CFrameBase* pParent)
    : CModalDialog(IDD_DLG_RNG, pParent), m_dCoeffMax(0.0), m_dGainMax(0.0), m_dGainOffset(0.0) {}

CDlgRng::~CDlgRng() = default;

void CDlgRng::DoDataExchange(CDataExchange& dx) {
    CModalDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_EDIT_COEFF_MAX, m_dCoeffMax);
    DDX_Text(dx, IDC_EDIT_GAIN_MAX, m_dGainMax);
    DDX_Text(dx, IDC_EDIT_GAIN_OFFSET, m_dGainOffset);
}

} // namespace kestrin
