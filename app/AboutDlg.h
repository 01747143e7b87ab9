#pragma once
// The About box, dialog 100: icon, version line, credit line and OK.

#include "ModalDialog.h"

namespace kestrin {

class CAboutDlg : public CModalDialog {
public:
    CAboutDlg();
};

} // namespace kestrin
