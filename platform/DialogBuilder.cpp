/*
 * Turns a dialog template into live Qt widgets inside a dialog that the caller supplies. The font
 * comes first, because the base units measured from it scale every coordinate that follows. One
 * pass over the items then creates the widgets in template order, and two passes over the finished
 * list settle the stacking and the tab chain. The widgets are children of the dialog, so Qt
 * deletes them with it and the returned pointers are valid no longer than that. Button clicks
 * leave through the callback, which receives the control's id.
 */
#include "DialogBuilder.h"

#include "Image16.h"
#include "QtStrings.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kestrin::internal {

namespace {

// Only a close button besides the caption and its system menu, as the templates' styles
// ask (a caption and a system menu, no minimize or maximize box).
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

} // namespace

CBuiltDialog BuildDialog(QDialog& dialog, const CDialogTemplate& tmpl,
                         const CResourceTable& resources, const QWidget* owner,
                         const std::function<void(int id)>& onPushButton) {
    CBuiltDialog built;
    dialog.setWindowFlags(kDialogFlags);
    dialog.setWindowTitle(ToQt(tmpl.caption));
    // Without DS_SETFONT or a face name the dialog keeps the font it already has, and the units
    // below are measured from that one.
    if ((tmpl.style & DS_SETFONT) != 0 && !tmpl.fontFace.empty()) {
        QFont font(ToQt(MapDialogFace(tmpl.fontFace)));
        font.setPointSize(tmpl.pointSize);
        dialog.setFont(font);
    }
    const QFontMetrics fm = dialog.fontMetrics();
    // With an alphabet 390 pixels wide, 390 / 26 = 15 and (15 + 1) / 2 = 8, so 4 horizontal units
    // become 8 pixels.
    built.base.cx = AverageCharWidthFromAlphabet(fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
    built.base.cy = fm.height();

    const CPixelRect client = DialogRectToPixels(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy, built.base);
    dialog.setFixedSize(client.width, client.height);
    if (owner != nullptr) {
        // The template's position is relative to the owner's client area.
        dialog.move(owner->mapToGlobal(QPoint(client.x, client.y)));
    }

    int group = -1;
    QButtonGroup* radios = nullptr;
    for (const CDialogItemTemplate& item : tmpl.items) {
        // The first item opens a group even without WS_GROUP. Clearing the pointer makes the next
        // radio button start a fresh QButtonGroup, so exclusivity ends at the group's border.
        if ((item.style & WS_GROUP) != 0 || group < 0) {
            ++group;
            radios = nullptr;
        }
        const CPixelRect r = DialogRectToPixels(item.x, item.y, item.cx, item.cy, built.base);
        QWidget* control = nullptr;
        switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(ToQt(item.text), &dialog);
            // An auto-default button becomes the default while it has the focus, so Enter presses
            // the focused push button before the one marked on the next line.
            button->setAutoDefault(true);
            button->setDefault(item.kind == ControlKind::DefPushButton);
            const int id = item.id;
            QObject::connect(button, &QPushButton::clicked, &dialog,
                             [onPushButton, id] { onPushButton(id); });
            control = button;
            break;
        }
        case ControlKind::AutoRadioButton: {
            auto* radio = new QRadioButton(ToQt(item.text), &dialog);
            // Qt's auto-exclusion works among radio buttons with the same parent, and here all
            // controls share the dialog. The button group narrows it to one template group.
            radio->setAutoExclusive(false);
            if (radios == nullptr) {
                radios = new QButtonGroup(&dialog);
                radios->setExclusive(true);
            }
            radios->addButton(radio, item.id);
            control = radio;
            break;
        }
        case ControlKind::EditText: {
            auto* edit = new QLineEdit(&dialog);
            edit->setFrame((item.style & WS_BORDER) != 0);
            control = edit;
            break;
        }
        case ControlKind::LText: {
            auto* label = new QLabel(&dialog);
            label->setTextFormat(Qt::PlainText);
            label->setText(ToQt(item.text));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            control = label;
            break;
        }
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(ToQt(item.text), &dialog);
            // A frame drawn behind the controls it surrounds, never in the way of a click.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            control = box;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(&dialog);
            if (const CIconGroup* icon = resources.FindIcon(item.iconId);
                icon != nullptr && !icon->images.empty()) {
                const QImage image = ToQImage(icon->images.front());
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
        // Each item adds one entry, icons and labels included, which keeps the index in this list
        // equal to the template index.
        built.controls.push_back(control);
    }
    // Qt stacks later children above earlier ones, so a box listed after its contents would lie on
    // top of them. This waits until all the widgets exist, since a box may stand anywhere in the
    // template.
    for (QWidget* control : built.controls) {
        if (qobject_cast<QGroupBox*>(control) != nullptr) {
            control->lower();
        }
    }
    QWidget* previous = nullptr;
    for (QWidget* control : built.controls) {
        if (control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        // Links neighbours pairwise: controls A, B and C give the calls (A, B) and (B, C).
        // Click-only controls are linked as well; they hold a place in the chain, but Tab passes
        // over them.
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
    return built;
}

} // namespace kestrin::internal
