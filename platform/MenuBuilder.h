#pragma once
// Builds a main window's command inputs from the resources: its menu bar from a menu
// template and its window shortcuts from an accelerator table. Menu items keep their
// mnemonics; items are never disabled here, the update handler's state is applied as a
// popup opens. Accelerators whose key has no counterpart on this platform are left out.
// Platform-internal: the frame's builder.
//
// What the items and shortcuts do is the handlers': the builder only calls them.

#include "CommandTarget.h"
#include "ResourceTypes.h"

#include <functional>

class QMainWindow;

namespace kestrin::internal {

struct CMenuHandlers {
    std::function<void(int id)> command;         // an item chosen
    std::function<void(int id)> hover;           // the pointer over an item
    std::function<CCommandState(int id)> update; // an item's state as its popup opens
    std::function<void()> closed;                // a popup closed
};

void BuildMenuBar(QMainWindow& window, const CMenuTemplate& menu, const CMenuHandlers& handlers);
// `command` runs for the command of each shortcut pressed.
void BuildAccelerators(QMainWindow& window, const CAcceleratorTable& table,
                       const std::function<void(int id)>& command);

} // namespace kestrin::internal
