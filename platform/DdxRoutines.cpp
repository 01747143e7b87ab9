/*
 * Moves one value between a dialog's control and a member, in the direction SaveAndValidate()
 * gives. Numbers go through a format and parse pair that ignores the locale, so the decimal sign
 * is a point both ways. The radio routine works its group out of the dialog template on each call.
 */
#include "DdxRoutines.h"

#include "DataExchange.h"
#include "MessageBox.h"
#include "ModalDialog.h"

#include <cassert>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kestrin {

std::string FormatDialogDouble(double value) {
    char text[64];
    // Fifteen digits hide binary noise: 0.1 + 0.2 shows as 0.3. The text may therefore read back
    // as a slightly different double.
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    assert(r.ec == std::errc());
    return {text, r.ptr};
}

std::optional<double> ParseDialogDouble(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    // from_chars takes a minus sign only.
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A second sign is refused here, because from_chars would take the minus of "+-5" itself.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') {
        return std::nullopt;
    }
    double value = 0.0;
    const char* const end = digits.data() + digits.size();
    const std::from_chars_result r = std::from_chars(digits.data(), end, value);
    // The whole text must be used up: "1,5" stops at the comma and is refused.
    if (r.ptr != end) {
        return std::nullopt;
    }
    // An out-of-range number still moves r.ptr to its end, so it gets this far: "1e-400" becomes
    // 0, "1e999" is refused. A typed "inf" parses without error and stays infinity.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as the C library reads it (zero or the nearest
        // denormal); too large is refused rather than taken as infinity.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string copy(digits);
        value = strtod_l(copy.c_str(), nullptr, c);
        if (std::isinf(value)) {
            return std::nullopt;
        }
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

void DDX_Text(CDataExchange& dx, int id, double& value) {
    if (dx.Failed()) {
        return;
    }
    CModalDialog& dlg = dx.Dialog();
    if (!dx.SaveAndValidate()) {
        dlg.SetDlgItemText(id, FormatDialogDouble(value));
        return;
    }
    const std::optional<double> parsed = ParseDialogDouble(dlg.GetDlgItemText(id));
    if (!parsed) {
        AppMessageBox(kEnterNumberMessage, MB_OK | MB_ICONEXCLAMATION);
        dx.Fail(id);
        return;
    }
    // Reached only with a parsed number, so bad input leaves the member as it was.
    value = *parsed;
}

void DDX_Radio(CDataExchange& dx, int firstId, int& value) {
    if (dx.Failed()) {
        return;
    }
    CModalDialog& dlg = dx.Dialog();
    const std::vector<CDialogItemTemplate>& controls = dlg.Template().items;
    std::size_t first = 0;
    while (first < controls.size() && controls[first].id != firstId) {
        ++first;
    }
    assert(first < controls.size() && controls[first].kind == ControlKind::AutoRadioButton &&
           (controls[first].style & WS_GROUP) != 0 && "a radio group starts at firstId");
    std::vector<int> group;
    for (std::size_t i = first; i < controls.size(); ++i) {
        // The first button's own WS_GROUP must not end the group. Radio buttons 10 (WS_GROUP), 11,
        // 12 and 13 (WS_GROUP) give the group 10, 11, 12, where value 1 means button 11.
        const bool startsGroup = (controls[i].style & WS_GROUP) != 0;
        if (controls[i].kind != ControlKind::AutoRadioButton || (i != first && startsGroup)) {
            break;
        }
        group.push_back(controls[i].id);
    }
    if (!dx.SaveAndValidate()) {
        // Every button is set, not just the chosen one, so an index outside the group clears them
        // all.
        for (std::size_t i = 0; i < group.size(); ++i) {
            dlg.CheckDlgButton(group[i], value >= 0 && static_cast<std::size_t>(value) == i);
        }
        return;
    }
    value = -1;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (dlg.IsDlgButtonChecked(group[i])) {
            value = static_cast<int>(i);
        }
    }
}

} // namespace kestrin
