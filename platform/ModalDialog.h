#pragma once
// A modal dialog built from a dialog template of the application's resources (DialogBuilder.h
// tells how the template becomes widgets): its caption, client size, fonts, controls, tab
// order, radio groups (the arrow keys move the focus within a group, and take the check
// along from a checked button) and the default push button that Enter presses.
//
// DoModal builds the dialog, calls OnInitDialog (which exchanges the members into the
// controls), runs it until EndDialog, destroys the widgets and returns the result: IDOK (1)
// from OK, IDCANCEL (2) from Cancel, Esc or the close box, any other value given to
// EndDialog, or -1 when the template does not exist. A push button with another id is
// routed to the dialog's OnCommand. The owner is the main window when none is given.
// The window has a caption with a close button and no minimize or maximize button, and a
// fixed size. It opens centred over its owner's window (over the screen's work area without
// an owner), kept within the work area.
//
// The control accessors work while the dialog runs (inside DoModal, e.g. from
// OnInitDialog, DoDataExchange or a test script); outside they are misuse. What tests read
// off a running dialog and the keys they press in it are the test seams' (DialogProbe.h).

#include "CommandTarget.h"
#include "DialogUnits.h"
#include "ResourceTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QDialog;
class QWidget;

namespace kestrin {

class CDataExchange;
class CFrameBase;

class CModalDialog : public CCommandTarget {
public:
    explicit CModalDialog(int templateId, CFrameBase* parent = nullptr);
    ~CModalDialog() override;

    virtual int DoModal();
    bool OnCommand(int id) override;

    // Called once the controls exist; exchanges the members into them. Returning true
    // gives the focus to the first control that takes Tab.
    virtual bool OnInitDialog();
    // OK: exchanges and validates; ends with IDOK only when that succeeded.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange& dx);

    bool UpdateData(bool bSaveAndValidate = true);
    void EndDialog(int result);

    int TemplateId() const { return m_nTemplateId; }
    bool IsRunning() const;

    // ----- controls of the running dialog -----
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, std::string_view text);
    bool IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, bool checked);
    // Checks `id` and clears the other radio buttons from firstId to lastId.
    void CheckRadioButton(int firstId, int lastId, int id);
    // The id of the checked radio button from firstId to lastId, or 0 when none is.
    int GetCheckedRadioButton(int firstId, int lastId) const;
    void GotoDlgCtrl(int id);

    // The template the running dialog was built from.
    const CDialogTemplate& Template() const;
    // The dialog units of its font.
    CDialogBaseUnits BaseUnits() const;
    // Its window and controls: the control of the id (nullptr for none), and all of them
    // by template index.
    QDialog* Widget() const;
    QWidget* GetDlgItem(int id) const;
    const std::vector<QWidget*>& ControlWidgets() const;

    struct CImpl;

private:
    int m_nTemplateId;
    CFrameBase* m_pParent;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace kestrin
