#pragma once
// Data exchange between a dialog's controls and its members. A dialog's DoDataExchange is
// called with bSaveAndValidate false when it opens (members to controls) and true when OK
// is pressed (controls to members, with validation). An exchange that finds bad input calls
// Fail(): the dialog then stays open, the focus goes to the control named, and the members
// that were already read keep their new values only inside the dialog object.
//
// The exchange helpers (DDX_...) do nothing once an earlier one of the same run has failed,
// so a dialog lists them one after the other without checks of its own.

#include <optional>
#include <string>
#include <string_view>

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
    void Fail(int controlId);
    bool Failed() const { return m_bFailed; }
    int FailedControl() const { return m_nFailedControl; }

private:
    CModalDialog& m_dialog;
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
    int m_nFailedControl = 0;
};

// The message shown when an edit field that must hold a number does not.
inline constexpr const char* kEnterNumberMessage = "数値を入力してください。";

// A double in the edit field `id`. Shown with 15 significant digits, in the shortest of
// fixed or exponent form (C's "%.15g": 22050 as "22050", 0.5 as "0.5", 1e-20 as "1e-20",
// infinities and NaN as "inf", "-inf", "nan"), always with a point, never a comma. Read back
// by ParseDialogDouble; text that is not a number gets kEnterNumberMessage in a message box
// (the application's title, an exclamation icon) and fails the exchange on this field. No
// range is checked.
void DDX_Text(CDataExchange& dx, int id, double& value);

// The radio group that begins at the button `firstId` (a radio button that starts a group,
// WS_GROUP) and runs over the radio buttons after it up to the next control that starts a
// group. value is the index of the checked button in the group: 0 for the first, -1 for
// none. Opening checks the button of the index and clears the others (none for -1 or an
// index past the group); OK reads the index of the checked button, -1 when none is.
void DDX_Radio(CDataExchange& dx, int firstId, int& value);

// The text DDX_Text shows for a value.
std::string FormatDialogDouble(double value);
// A decimal number as typed: optional blanks (spaces, tabs) around it, an optional sign,
// digits with an optional point and exponent, or "inf", "infinity", "nan" in any case; read
// the same in every locale. nullopt for anything else, including an empty field and a
// number too large for a double.
std::optional<double> ParseDialogDouble(std::string_view text);

} // namespace kestrin
