#pragma once
// The write-error dialog (133): the filtered wave could not be written; the file at the
// chosen path is as it was. Only an OK button.

#include "ModalDialog.h"

namespace kestrin {

class CDlgWrErr : public CModalDialog {
public:
    explicit CDlgWrErr(CFrameBase* pParent = nullptr);
    ~CDlgWrErr() override;

protected:
    void DoDataExchange(CDataExchange& dx) override;
};

} // namespace kestrin
