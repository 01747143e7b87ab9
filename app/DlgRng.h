#pragma once
// The range dialog (132): the gain chart's span and offset in dB, and the coefficient range
// (which nothing draws with). Any numbers are taken; text that is not a number keeps the
// dialog open.

#include "ModalDialog.h"

namespace kestrin {

class CDlgRng : public CModalDialog {
public:
    explicit CDlgRng(CFrameBase* pParent = nullptr);
    ~CDlgRng() override;

    double m_dCoeffMax;
    double m_dGainMax;
    double m_dGainOffset;

protected:
    void DoDataExchange(CDataExchange& dx) override;
};

} // namespace kestrin
