#pragma once
// The sampling-frequency dialog (131): one edit field for the frequency in Hz. Any number is
// taken, zero and negative ones included; text that is not a number keeps the dialog open.

#include "ModalDialog.h"

namespace kestrin {

class CDlgFs : public CModalDialog {
public:
    explicit CDlgFs(CFrameBase* pParent = nullptr);
    ~CDlgFs() override;

    double m_dFs;

protected:
    void DoDataExchange(CDataExchange& dx) override;
};

} // namespace kestrin
