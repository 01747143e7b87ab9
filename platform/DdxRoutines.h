#pragma once
// The exchange routines between a running dialog's controls and a dialog's members, for its
// DoDataExchange: each moves one value in the direction of the exchange (DataExchange.h)
// and does nothing once an earlier one of the same run has failed. The number text they
// show and read is here too.

#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class CDataExchange;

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
