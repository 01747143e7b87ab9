/*
 * Runs a dialog template as a modal Qt dialog and gives access to its controls by id. DoModal
 * builds the widget, calls OnInitDialog to load the controls, then blocks in exec until EndDialog
 * stores a result. Button presses, Esc and the close box all arrive as commands in OnCommand, and
 * OnOK saves and validates through UpdateData before it ends the dialog. The widget and its
 * controls exist only during DoModal, and most accessors assert that the dialog is running.
 */
#include "ModalDialog.h"

#include "AppContext.h"
#include "DataExchange.h"
#include "DialogBuilder.h"
#include "FrameBase.h"
#include "QtStrings.h"
#include "StandardIds.h"
#include "TestHook.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <cassert>

namespace kestrin {

using internal::FromQt;
using internal::ToQt;

namespace {

// Sends Qt's own ways of ending a dialog through the command handlers, so that OnOK can refuse to
// close. EndDialog calls done, which is not overridden here and therefore closes without coming
// back through accept or reject.
class CDialogWidget final : public QDialog {
public:
    CDialogWidget(CModalDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

    // Esc and the close box come here: they are the Cancel command.
    void reject() override { m_owner.OnCommand(IDCANCEL); }
    void accept() override { m_owner.OnCommand(IDOK); }

private:
    CModalDialog& m_owner;
};

} // namespace

// The state of one run, reset at the start of each DoModal. While OnInitDialog and exec run,
// running is true; ended turns true at EndDialog, although DoModal has still to return.
struct CModalDialog::CImpl {
    const CDialogTemplate* tmpl = nullptr;
    CDialogWidget* widget = nullptr; // alive while the dialog runs
    std::vector<QWidget*> controls;  // by template index
    CDialogBaseUnits base;
    bool running = false;
    bool ended = false;
    int result = IDCANCEL;

    // Relies on controls and the template's items having the same order. With duplicate ids the
    // first one is found; an unknown id gives null.
    QWidget* Find(int id) const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (tmpl->items[i].id == id) {
                return controls[i];
            }
        }
        return nullptr;
    }
};

CModalDialog::CModalDialog(int templateId, CFrameBase* parent)
    : m_nTemplateId(templateId), m_pParent(parent), m_impl(std::make_unique<CImpl>()) {}

CModalDialog::~CModalDialog() = default;

// The table handles OK and Cancel; other ids go on to the base class, whose answer is returned.
bool CModalDialog::OnCommand(int id) {
    static const CCommandTable<CModalDialog> table{
        {IDOK, &CModalDialog::OnOK},
        {IDCANCEL, &CModalDialog::OnCancel},
    };
    return table.Dispatch(*this, id) || CCommandTarget::OnCommand(id);
}

bool CModalDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CModalDialog::OnOK() {
    if (!UpdateData(true)) {
        return; // the exchange told the user; the dialog stays open
    }
    EndDialog(IDOK);
}

void CModalDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CModalDialog::DoDataExchange(CDataExchange& /*dx*/) {}

// Passing true moves the controls' contents out and validates them, false loads the controls. On
// failure the focus goes to the control at fault, unless its id is 0, which means there is none to
// go to.
bool CModalDialog::UpdateData(bool bSaveAndValidate) {
    assert(IsRunning());
    CDataExchange dx(*this, bSaveAndValidate);
    DoDataExchange(dx);
    if (dx.Failed()) {
        if (dx.FailedControl() != 0) {
            GotoDlgCtrl(dx.FailedControl());
        }
        return false;
    }
    return true;
}

// The result and the ended flag are set before done, so IsRunning is already false for anything
// that closing the widget triggers. When called from OnInitDialog, the flag makes DoModal skip
// exec.
void CModalDialog::EndDialog(int result) {
    assert(IsRunning());
    m_impl->result = result;
    m_impl->ended = true;
    if (m_impl->widget != nullptr) {
        m_impl->widget->done(result);
    }
}

bool CModalDialog::IsRunning() const {
    return m_impl->running && !m_impl->ended;
}

// Returns the result given to EndDialog, or -1 when the resources have no such template. An
// application context must exist.
int CModalDialog::DoModal() {
    const CAppContext* app = CAppContext::Current();
    assert(app != nullptr);
    const CDialogTemplate* tmpl = app->Resources().FindDialog(m_nTemplateId);
    if (tmpl == nullptr) {
        return -1;
    }
    CImpl& d = *m_impl;
    // Clears what an earlier run left behind, so the same object can be run again.
    d = CImpl{};
    d.tmpl = tmpl;

    QWidget* owner = m_pParent != nullptr ? m_pParent->Window() : internal::MainWindowWidget();
    CDialogWidget widget(*this, owner);
    d.widget = &widget;
    internal::CBuiltDialog built =
        internal::BuildDialog(widget, *tmpl, app->Resources(), owner, [this](int id) {
            // Commands that come before the dialog is running or after it has ended are dropped;
            // handling them would trip the assertions in UpdateData and EndDialog.
            if (IsRunning()) {
                OnCommand(id);
            }
        });
    widget.setModal(true);
    d.controls = std::move(built.controls);
    d.base = built.base;

    bool strict = false;
    std::function<void(CModalDialog&)> script;
    CTestHook* hook = TestHook();
    if (hook != nullptr) {
        script = hook->DialogScript(m_nTemplateId, strict);
    }
    // Must be set before OnInitDialog, whose UpdateData asserts IsRunning.
    d.running = true;
    // A true result asks for the focus to go to the first control that Tab can reach; false leaves
    // it where OnInitDialog put it.
    if (OnInitDialog()) {
        for (QWidget* control : d.controls) {
            if ((control->focusPolicy() & Qt::TabFocus) != 0) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // The template's position is where the dialog starts; like every dialog that does
    // not place itself, it then opens over the middle of its owner.
    internal::CenterWindow(widget, owner);
    if (!d.ended) {
        if (script) {
            // The queued call is delivered only once exec runs its event loop, so the script meets
            // an open dialog. A script that leaves it open is counted as unexpected and the dialog
            // cancelled, since exec would otherwise go on waiting.
            QMetaObject::invokeMethod(
                &widget,
                [this, hook, script = std::move(script)] {
                    script(*this);
                    if (IsRunning()) {
                        hook->CountUnexpected();
                        EndDialog(IDCANCEL);
                    }
                },
                Qt::QueuedConnection);
            widget.exec();
        } else if (strict) {
            // Only the hook can set strict, so it is not null here. The dialog is not opened at
            // all and answers Cancel.
            hook->CountUnexpected();
            d.result = IDCANCEL;
        } else {
            widget.exec();
        }
    }
    const int result = d.result;
    d.running = false;
    d.widget = nullptr;
    // The control widgets are destroyed with the local dialog widget on return, so the pointers to
    // them are dropped first.
    d.controls.clear();
    return result;
}

// Reads the text in the way that suits the control's type. A missing id or a control of another
// type gives an empty string, as qobject_cast passes null through.
std::string CModalDialog::GetDlgItemText(int id) const {
    assert(IsRunning());
    QWidget* w = m_impl->Find(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return FromQt(edit->text());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return FromQt(button->text());
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return FromQt(label->text());
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        return FromQt(box->title());
    }
    return {};
}

void CModalDialog::SetDlgItemText(int id, std::string_view text) {
    assert(IsRunning());
    QWidget* w = m_impl->Find(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(ToQt(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(ToQt(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(ToQt(text));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(ToQt(text));
    }
}

bool CModalDialog::IsDlgButtonChecked(int id) const {
    assert(IsRunning());
    auto* button = qobject_cast<QAbstractButton*>(m_impl->Find(id));
    return button != nullptr && button->isChecked();
}

void CModalDialog::CheckDlgButton(int id, bool checked) {
    assert(IsRunning());
    auto* button = qobject_cast<QAbstractButton*>(m_impl->Find(id));
    if (button == nullptr) {
        return;
    }
    QButtonGroup* group = button->group();
    // An exclusive group refuses to lose its last checked button; a dialog may clear it.
    const bool exclusive = group != nullptr && group->exclusive();
    if (exclusive && !checked) {
        group->setExclusive(false);
    }
    button->setChecked(checked);
    if (exclusive && !checked) {
        // Switched back on so that later clicks in the group uncheck the other buttons again.
        group->setExclusive(true);
    }
}

// Both ends of the range are included. With 101, 103 and 102 it clears 101 and 103, then checks
// 102; ids without a button are passed over.
void CModalDialog::CheckRadioButton(int firstId, int lastId, int id) {
    for (int i = firstId; i <= lastId; ++i) {
        if (i != id) {
            CheckDlgButton(i, false);
        }
    }
    CheckDlgButton(id, true);
}

// Returns the lowest checked id of the range, or 0 when none is checked.
int CModalDialog::GetCheckedRadioButton(int firstId, int lastId) const {
    for (int i = firstId; i <= lastId; ++i) {
        if (IsDlgButtonChecked(i)) {
            return i;
        }
    }
    return 0;
}

void CModalDialog::GotoDlgCtrl(int id) {
    assert(IsRunning());
    if (QWidget* w = m_impl->Find(id)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Selecting everything lets the user type over the old entry at once.
            edit->selectAll();
        }
    }
}

const CDialogTemplate& CModalDialog::Template() const {
    // Tests running rather than IsRunning, so the template can still be read between EndDialog and
    // the return of DoModal.
    assert(m_impl->running);
    return *m_impl->tmpl;
}

CDialogBaseUnits CModalDialog::BaseUnits() const {
    return m_impl->base;
}

// Null except while DoModal has the dialog built.
QDialog* CModalDialog::Widget() const {
    return m_impl->widget;
}

QWidget* CModalDialog::GetDlgItem(int id) const {
    assert(m_impl->running);
    return m_impl->Find(id);
}

// In template order. The vector is emptied when DoModal finishes, so pointers taken from it must
// not be kept beyond that.
const std::vector<QWidget*>& CModalDialog::ControlWidgets() const {
    return m_impl->controls;
}

} // namespace kestrin
