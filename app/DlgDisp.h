#pragma once
// The display-switch dialog (130): three radio buttons for the picture the view shows.
// m_nDisp is the checked button's index: 0 frequency response, 1 coefficient table, 2 input
// and output waves, -1 none.

#include "ModalDialog.h"

namespace kestrin {

class CDlgDisp : public CModalDialog {
public:
    explicit CDlgDisp(CFrameBase* pParent = nullptr);
    ~CDlgDisp() override;

    int m_nDisp;

protected:
    void DoDataExchange(CDataExchange& dx) override;
};

} // namespace kestrin
