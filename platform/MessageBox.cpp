/*
 * Shows a modal QMessageBox built from a style word, or returns the test hook's answer without
 * creating a widget. The low four bits of the style choose the buttons and the next four the icon.
 * The button table's order matters: its first entry becomes the default button and its last the
 * one for Esc. After exec, the clicked button is looked up among the pairs of button and id to get
 * the return value.
 */
#include "MessageBox.h"

#include "AppContext.h"
#include "QtStrings.h"
#include "TestHook.h"
#include "WindowPlacement.h"

#include <QMessageBox>
#include <QPushButton>

namespace kestrin {

using internal::ToQt;

namespace {

// The box takes its size only as it is shown; it is then centred over its owner as the
// template dialogs are.
class CCenteredMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // The base class runs first because it settles the size that the centring needs.
        QMessageBox::showEvent(event);
        internal::CenterWindow(*this, parentWidget());
    }
};

} // namespace

int ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t style) {
    if (CTestHook* hook = TestHook()) {
        if (const auto answer =
                hook->AnswerMessageBox({std::string(text), std::string(caption), style})) {
            return *answer;
        }
    }

    CCenteredMessageBox box(internal::MainWindowWidget());
    box.setWindowTitle(ToQt(caption));
    box.setText(ToQt(text));
    // Plain text keeps Qt from rendering a message that looks like HTML as rich text.
    box.setTextFormat(Qt::PlainText);
    // For style 0x33 this mask leaves 0x30, the exclamation icon, and the button mask leaves 0x3,
    // Yes, No and Cancel. An unlisted value shows no icon.
    switch (style & 0xF0u) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }

    struct Button {
        int id;
        const char* text;
        QMessageBox::ButtonRole role;
    };
    std::vector<Button> buttons;
    switch (style & 0xFu) {
    case MB_OKCANCEL:
        buttons = {{1, "OK", QMessageBox::AcceptRole}, {2, "ｷｬﾝｾﾙ", QMessageBox::RejectRole}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{6, "はい(&Y)", QMessageBox::YesRole},
                   {7, "いいえ(&N)", QMessageBox::NoRole},
                   {2, "ｷｬﾝｾﾙ", QMessageBox::RejectRole}};
        break;
    case MB_YESNO:
        buttons = {{6, "はい(&Y)", QMessageBox::YesRole}, {7, "いいえ(&N)", QMessageBox::NoRole}};
        break;
    // Unlisted button values fall back to a single OK, so the list is never empty and front() and
    // back() below are valid.
    default:
        buttons = {{1, "OK", QMessageBox::AcceptRole}};
        break;
    }
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const Button& b : buttons) {
        // The literals are read as UTF-8, so they must be compiled as UTF-8.
        QPushButton* button = box.addButton(QString::fromUtf8(b.text), b.role);
        ids.emplace_back(button, b.id);
    }
    box.setDefaultButton(static_cast<QPushButton*>(ids.front().first));
    // Esc: Cancel where there is one, otherwise the last button (OK or No).
    box.setEscapeButton(ids.back().first);
    box.exec();
    for (const auto& [button, id] : ids) {
        if (box.clickedButton() == button) {
            return id;
        }
    }
    // Reached when the clicked button is none of those added; answers as Esc does.
    return ids.back().second;
}

// Without a current application the caption is empty.
int AppMessageBox(std::string_view text, std::uint32_t style) {
    const CAppContext* app = CAppContext::Current();
    return ShowMessageBox(text, app != nullptr ? std::string_view(app->AppName()) : "", style);
}

} // namespace kestrin
