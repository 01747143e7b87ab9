#include "ModalDialog.h"

#include "AppContext.h"
#include "FrameBase.h"
#include "Image16.h"
#include "QtStrings.h"
#include "StandardIds.h"
#include "TestHook.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <cassert>

namespace kestrin {

using internal::FromQt;
using internal::ToQt;

namespace {

class CDialogWidget final : public QDialog {
public:
    CDialogWidget(CModalDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

    // Esc and the close box come here: they are the Cancel command.
    void reject() override { m_owner.OnCommand(IDCANCEL); }
    void accept() override { m_owner.OnCommand(IDOK); }

private:
    CModalDialog& m_owner;
};

// Only a close button besides the caption and its system menu, as the templates' styles
// ask (a caption and a system menu, no minimize or maximize box).
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

} // namespace

struct CModalDialog::CImpl {
    const CDialogTemplate* tmpl = nullptr;
    CDialogWidget* widget = nullptr; // alive while the dialog runs
    std::vector<QWidget*> controls;  // by template index
    std::vector<QButtonGroup*> radioGroups;
    CDialogBaseUnits base;
    bool running = false;
    bool ended = false;
    int result = IDCANCEL;

    QWidget* Find(int id) const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (tmpl->items[i].id == id) {
                return controls[i];
            }
        }
        return nullptr;
    }
    int IndexOf(const QWidget* w) const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == w) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

CModalDialog::CModalDialog(int templateId, CFrameBase* parent)
    : m_nTemplateId(templateId), m_pParent(parent), m_impl(std::make_unique<CImpl>()) {}

CModalDialog::~CModalDialog() = default;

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

int CModalDialog::DoModal() {
    const CAppContext* app = CAppContext::Current();
    assert(app != nullptr);
    const CDialogTemplate* tmpl = app->Resources().FindDialog(m_nTemplateId);
    if (tmpl == nullptr) {
        return -1;
    }
    CImpl& d = *m_impl;
    d = CImpl{};
    d.tmpl = tmpl;

    QWidget* owner = m_pParent != nullptr ? m_pParent->Window() : internal::MainWindowWidget();
    CDialogWidget widget(*this, owner);
    d.widget = &widget;
    widget.setWindowFlags(kDialogFlags);
    widget.setWindowTitle(ToQt(tmpl->caption));
    widget.setModal(true);
    if ((tmpl->style & DS_SETFONT) != 0 && !tmpl->fontFace.empty()) {
        QFont font(ToQt(MapDialogFace(tmpl->fontFace)));
        font.setPointSize(tmpl->pointSize);
        widget.setFont(font);
    }
    const QFontMetrics fm = widget.fontMetrics();
    d.base.cx = AverageCharWidthFromAlphabet(fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
    d.base.cy = fm.height();

    const CPixelRect client = DialogRectToPixels(tmpl->x, tmpl->y, tmpl->cx, tmpl->cy, d.base);
    widget.setFixedSize(client.width, client.height);
    if (owner != nullptr) {
        // The template's position is relative to the owner's client area.
        widget.move(owner->mapToGlobal(QPoint(client.x, client.y)));
    }

    int group = -1;
    QButtonGroup* radios = nullptr;
    for (const CDialogItemTemplate& item : tmpl->items) {
        if ((item.style & WS_GROUP) != 0 || group < 0) {
            ++group;
            radios = nullptr;
        }
        const CPixelRect r = DialogRectToPixels(item.x, item.y, item.cx, item.cy, d.base);
        QWidget* control = nullptr;
        switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(ToQt(item.text), &widget);
            button->setAutoDefault(true);
            button->setDefault(item.kind == ControlKind::DefPushButton);
            const int id = item.id;
            QObject::connect(button, &QPushButton::clicked, &widget, [this, id] {
                if (IsRunning()) {
                    OnCommand(id);
                }
            });
            control = button;
            break;
        }
        case ControlKind::AutoRadioButton: {
            auto* radio = new QRadioButton(ToQt(item.text), &widget);
            radio->setAutoExclusive(false);
            if (radios == nullptr) {
                radios = new QButtonGroup(&widget);
                radios->setExclusive(true);
                d.radioGroups.push_back(radios);
            }
            radios->addButton(radio, item.id);
            control = radio;
            break;
        }
        case ControlKind::EditText: {
            auto* edit = new QLineEdit(&widget);
            edit->setFrame((item.style & WS_BORDER) != 0);
            control = edit;
            break;
        }
        case ControlKind::LText: {
            auto* label = new QLabel(&widget);
            label->setTextFormat(Qt::PlainText);
            label->setText(ToQt(item.text));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            control = label;
            break;
        }
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(ToQt(item.text), &widget);
            // A frame drawn behind the controls it surrounds, never in the way of a click.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            control = box;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(&widget);
            if (const CIconGroup* icon = app->Resources().FindIcon(item.iconId);
                icon != nullptr && !icon->images.empty()) {
                const QImage image = internal::ToQImage(icon->images.front());
                label->setPixmap(QPixmap::fromImage(image));
                // An icon control takes the size of its picture, whatever the template says.
                label->setGeometry(r.x, r.y, image.width(), image.height());
            }
            control = label;
            break;
        }
        }
        if (item.kind != ControlKind::Icon) {
            control->setGeometry(r.x, r.y, r.width, r.height);
        }
        const bool focusable =
            item.kind == ControlKind::PushButton || item.kind == ControlKind::DefPushButton ||
            item.kind == ControlKind::AutoRadioButton || item.kind == ControlKind::EditText;
        if (!focusable) {
            control->setFocusPolicy(Qt::NoFocus);
        } else {
            control->setFocusPolicy((item.style & WS_TABSTOP) != 0 ? Qt::StrongFocus
                                                                   : Qt::ClickFocus);
        }
        d.controls.push_back(control);
    }
    for (QWidget* control : d.controls) {
        if (qobject_cast<QGroupBox*>(control) != nullptr) {
            control->lower();
        }
    }
    QWidget* previous = nullptr;
    for (QWidget* control : d.controls) {
        if (control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }

    bool strict = false;
    std::function<void(CModalDialog&)> script;
    CTestHook* hook = TestHook();
    if (hook != nullptr) {
        script = hook->DialogScript(m_nTemplateId, strict);
    }
    d.running = true;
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
            hook->CountUnexpected();
            d.result = IDCANCEL;
        } else {
            widget.exec();
        }
    }
    const int result = d.result;
    d.running = false;
    d.widget = nullptr;
    d.controls.clear();
    d.radioGroups.clear();
    return result;
}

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
        group->setExclusive(true);
    }
}

void CModalDialog::CheckRadioButton(int firstId, int lastId, int id) {
    for (int i = firstId; i <= lastId; ++i) {
        if (i != id) {
            CheckDlgButton(i, false);
        }
    }
    CheckDlgButton(id, true);
}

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
            edit->selectAll();
        }
    }
}

void CModalDialog::ClickButton(int id) {
    assert(IsRunning());
    if (auto* button = qobject_cast<QAbstractButton*>(m_impl->Find(id))) {
        button->click();
    }
}

namespace {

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

void CModalDialog::PressEnter() {
    assert(IsRunning());
    SendKey(m_impl->widget, Qt::Key_Return);
}

void CModalDialog::PressEscape() {
    assert(IsRunning());
    SendKey(m_impl->widget, Qt::Key_Escape);
}

std::string CModalDialog::Caption() const {
    assert(m_impl->running);
    return FromQt(m_impl->widget->windowTitle());
}
int CModalDialog::ClientWidth() const {
    return m_impl->widget->width();
}
int CModalDialog::ClientHeight() const {
    return m_impl->widget->height();
}
CDialogBaseUnits CModalDialog::BaseUnits() const {
    return m_impl->base;
}
std::string CModalDialog::FontFamily() const {
    return FromQt(QFontInfo(m_impl->widget->font()).family());
}

std::vector<CControlInfo> CModalDialog::Controls() const {
    assert(m_impl->running);
    std::vector<CControlInfo> out;
    for (std::size_t i = 0; i < m_impl->controls.size(); ++i) {
        const CDialogItemTemplate& item = m_impl->tmpl->items[i];
        QWidget* w = m_impl->controls[i];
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
            info.hasImage = !label->pixmap().isNull();
        }
        info.takesTab = (w->focusPolicy() & Qt::TabFocus) != 0;
        out.push_back(info);
    }
    return out;
}

std::vector<int> CModalDialog::TabOrder() const {
    assert(m_impl->running);
    std::vector<int> order;
    QWidget* first = nullptr;
    for (QWidget* w : m_impl->controls) {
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
    do {
        const int index = m_impl->IndexOf(w);
        if (index >= 0 && (w->focusPolicy() & Qt::TabFocus) != 0) {
            order.push_back(index);
        }
        w = w->nextInFocusChain();
    } while (w != nullptr && w != first && order.size() <= m_impl->controls.size());
    return order;
}

int CModalDialog::FocusedControl() const {
    assert(m_impl->running);
    return m_impl->IndexOf(m_impl->widget->focusWidget());
}

} // namespace kestrin
