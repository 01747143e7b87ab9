#pragma once
// Data exchange between a dialog's controls and its members. A dialog's DoDataExchange is
// called with bSaveAndValidate false when it opens (members to controls) and true when OK
// is pressed (controls to members, with validation). An exchange that finds bad input calls
// Fail(): the dialog then stays open, the focus goes to the control named, and the members
// that were already read keep their new values only inside the dialog object.
//
// The exchange routines (DdxRoutines.h) do nothing once an earlier one of the same run has
// failed, so a dialog lists them one after the other without checks of its own.

namespace kestrin {

class CModalDialog;

class CDataExchange {
public:
    CDataExchange(CModalDialog& dialog, bool bSaveAndValidate)
        : m_dialog(dialog), m_bSaveAndValidate(bSaveAndValidate) {}

    CModalDialog& Dialog() const { return m_dialog; }
    bool SaveAndValidate() const { return m_bSaveAndValidate; }

    // Marks the exchange failed after telling the user why (the caller shows the message);
    // controlId is the control that gets the focus back. Later exchange calls of the same
    // run should check Failed() and do nothing.
    void Fail(int controlId) {
        m_bFailed = true;
        m_nFailedControl = controlId;
    }
    bool Failed() const { return m_bFailed; }
    int FailedControl() const { return m_nFailedControl; }

private:
    CModalDialog& m_dialog;
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
    int m_nFailedControl = 0;
};

} // namespace kestrin
