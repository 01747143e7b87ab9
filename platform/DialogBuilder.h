#pragma once
// Builds a dialog's widgets from its template: the caption, the font, the client size and
// the position relative to the owner's client area, and each control at its place, all
// converted from dialog units with the template font's metrics; control styles, the tab
// order of the template (controls with WS_TABSTOP take the Tab key, the others only clicks),
// radio groups from one WS_GROUP control to the next, and the default push button that
// Enter presses. A caption with a close button only, no minimize or maximize button.
// Platform-internal: the modal dialog's builder.
//
// It does not show the dialog, run it or exchange any data; the push buttons only call
// `onPushButton` with their id.

#include "DialogUnits.h"
#include "ResourceTypes.h"

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace kestrin::internal {

struct CBuiltDialog {
    std::vector<QWidget*> controls; // by template index, children of the dialog
    CDialogBaseUnits base;          // of the dialog's font
};

// Builds into `dialog`, which has no controls yet; icons are looked up in `resources`.
CBuiltDialog BuildDialog(QDialog& dialog, const CDialogTemplate& tmpl,
                         const CResourceTable& resources, const QWidget* owner,
                         const std::function<void(int id)>& onPushButton);

} // namespace kestrin::internal
