#include "AboutDlg.h"

#include "Resource.h"

namespace kestrin {

CAboutDlg::CAboutDlg() : CModalDialog(IDD_ABOUTBOX) {}

const CClassInfo& CAboutDlg::ClassInfo() {
    static const CClassInfo info{"CAboutDlg", nullptr};
    return info;
}
const CClassInfo& CAboutDlg::GetClassInfo() const {
    return ClassInfo();
}

} // namespace kestrin
