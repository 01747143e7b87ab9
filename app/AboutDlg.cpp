/*
 * Binds the About box to its dialog resource; behaviour comes from CModalDialog.
 */
#include "AboutDlg.h"

#include "Resource.h"

namespace kestrin {

CAboutDlg::CAboutDlg() : CModalDialog(IDD_ABOUTBOX) {}

} // namespace kestrin
