#pragma once
// Where a top-level window opens: over the middle of its owner. Platform-internal.

class QWidget;

namespace kestrin::internal {

// Moves a top-level window that is about to be shown so that its frame is centred over the
// owner's (over the screen's work area without an owner), as far as the work area allows.
// Its frame is taken to be as thick as the owner's, since it is not known before the window
// is shown.
void CenterWindow(QWidget& dialog, const QWidget* owner);

} // namespace kestrin::internal
