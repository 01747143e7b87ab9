#pragma once
// What a test reads off a running template dialog (its caption, size, font and controls as
// built, the order Tab visits them in, the focus), and the clicks and keys it gives it as
// a user would. Part of the test seams (kestrin_test_seams): for the scripts that
// QueueDialogScript runs. Like the dialog's own control accessors, these work only while the
// dialog runs.

#include "DialogUnits.h"
#include "ResourceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

class CModalDialog;

namespace seams {

// A control as the running dialog shows it.
struct CControlInfo {
    ControlKind kind = ControlKind::LText;
    int id = -1;
    std::string text;
    CPixelRect rect; // in the dialog's client area
    std::uint32_t style = 0;
    bool isDefault = false; // the button Enter presses
    bool takesTab = false;  // reached with the Tab key
    bool hasImage = false;  // an icon control showing its picture
};

std::string Caption(const CModalDialog& dlg);
int ClientWidth(const CModalDialog& dlg);
int ClientHeight(const CModalDialog& dlg);
// The installed family the dialog draws with.
std::string FontFamily(const CModalDialog& dlg);
// In template order.
std::vector<CControlInfo> Controls(const CModalDialog& dlg);
// Template indices, in the order Tab visits them.
std::vector<int> TabOrder(const CModalDialog& dlg);
// The template index of the control with the focus, -1 for none.
int FocusedControl(const CModalDialog& dlg);

// Presses a push button as the user would with the mouse.
void ClickButton(CModalDialog& dlg, int id);
// Presses Enter or Esc in the dialog, as the user would.
void PressEnter(CModalDialog& dlg);
void PressEscape(CModalDialog& dlg);

} // namespace seams
} // namespace kestrin
