/*
 * Reads a running dialog's state from its Qt widgets and feeds it clicks and key events, so a test
 * sees what was really built and not just the template. The control list is matched with the
 * template by index, and focus and tab order are reported as such indices. Keys are sent as events
 * and take Qt's normal handling, including the dialog's own answer to Return and Escape.
 */
#include "DialogProbe.h"

#include "ModalDialog.h"
#include "QtStrings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <cassert>

namespace kestrin::seams {

using internal::FromQt;

namespace {

// The running dialog's window.
QDialog& Window(const CModalDialog& dlg) {
    assert(dlg.Widget() != nullptr && "the dialog runs");
    return *dlg.Widget();
}

// Gives -1 for null and for a widget outside the list, such as the dialog itself.
int IndexOf(const CModalDialog& dlg, const QWidget* w) {
    const std::vector<QWidget*>& controls = dlg.ControlWidgets();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == w) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Aims at the widget that has the focus within the dialog, or at the dialog when there is none. Qt
// passes a key event that its target ignores on to the parent, which is how Enter in an edit field
// reaches the dialog.
void SendKey(QWidget* dialog, int key) {
    QWidget* target = dialog->focusWidget();
    if (target == nullptr) {
        target = dialog;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    if (QPointer<QWidget> alive(target); alive) {
        QCoreApplication::sendEvent(target, &release);
    }
}

} // namespace

std::string Caption(const CModalDialog& dlg) {
    return FromQt(Window(dlg).windowTitle());
}

int ClientWidth(const CModalDialog& dlg) {
    // A QWidget's width leaves out the window frame, so this is the client area.
    return Window(dlg).width();
}

int ClientHeight(const CModalDialog& dlg) {
    return Window(dlg).height();
}

std::string FontFamily(const CModalDialog& dlg) {
    // The font's own family() would return the requested name even when it is not installed;
    // QFontInfo gives the match.
    return FromQt(QFontInfo(Window(dlg).font()).family());
}

// Kind, id and style come from the template item, while place, text, default state and tab focus
// come from the widget with the same index.
std::vector<CControlInfo> Controls(const CModalDialog& dlg) {
    const std::vector<CDialogItemTemplate>& items = dlg.Template().items;
    const std::vector<QWidget*>& controls = dlg.ControlWidgets();
    std::vector<CControlInfo> out;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CDialogItemTemplate& item = items[i];
        QWidget* w = controls[i];
        CControlInfo info;
        info.kind = item.kind;
        info.id = item.id;
        info.style = item.style;
        const QRect g = w->geometry();
        info.rect = {g.x(), g.y(), g.width(), g.height()};
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            info.text = FromQt(button->text());
            info.isDefault = button->isDefault();
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            info.text = FromQt(radio->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            info.text = FromQt(box->title());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            info.text = FromQt(edit->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            info.text = FromQt(label->text());
            // A text label has no pixmap, so this is true only for a label that was given a
            // picture.
            info.hasImage = !label->pixmap().isNull();
        }
        // StrongFocus contains the TabFocus bit and ClickFocus does not.
        info.takesTab = (w->focusPolicy() & Qt::TabFocus) != 0;
        out.push_back(info);
    }
    return out;
}

std::vector<int> TabOrder(const CModalDialog& dlg) {
    // Called only for its assertion that the dialog runs.
    static_cast<void>(Window(dlg));
    const std::vector<QWidget*>& controls = dlg.ControlWidgets();
    std::vector<int> order;
    QWidget* first = nullptr;
    for (QWidget* w : controls) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0) {
            first = w;
            break;
        }
    }
    if (first == nullptr) {
        return order;
    }
    // Follow the widgets' real focus chain, as Tab does.
    QWidget* w = first;
    // The focus chain is a ring that also holds the dialog and widgets Tab skips, so the walk
    // records only listed controls with the Tab bit. It ends back at the first one; the size limit
    // stops a walk that keeps collecting controls without getting there.
    do {
        const int index = IndexOf(dlg, w);
        if (index >= 0 && (w->focusPolicy() & Qt::TabFocus) != 0) {
            order.push_back(index);
        }
        w = w->nextInFocusChain();
    } while (w != nullptr && w != first && order.size() <= controls.size());
    return order;
}

int FocusedControl(const CModalDialog& dlg) {
    return IndexOf(dlg, Window(dlg).focusWidget());
}

// Works for radio buttons too, as the cast is to their common base. An id without a control, or
// with one that is no button, is ignored, and Qt ignores the click on a disabled button.
void ClickButton(CModalDialog& dlg, int id) {
    assert(dlg.IsRunning());
    if (auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id))) {
        button->click();
    }
}

void PressEnter(CModalDialog& dlg) {
    assert(dlg.IsRunning());
    SendKey(&Window(dlg), Qt::Key_Return);
}

void PressEscape(CModalDialog& dlg) {
    assert(dlg.IsRunning());
    SendKey(&Window(dlg), Qt::Key_Escape);
}

} // namespace kestrin::seams
