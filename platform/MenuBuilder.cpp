/*
 * Turns menu and accelerator templates into Qt actions and shortcuts that report back by command
 * id. Each action carries its id twice: captured in its signal handlers, and as the action's data,
 * from which the popup reads it when it asks for the item's state on opening. The handlers are
 * copied into the connections, so the caller's CMenuHandlers need not outlive the call, but what
 * they refer to must last as long as the window.
 */
#include "MenuBuilder.h"

#include "QtStrings.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace kestrin::internal {

namespace {

// Gives the Qt key for a virtual key code, or 0 for a key that has none here. The function keys
// are consecutive on both sides: 0x74 becomes Key_F1 + 4, which is F5.
int QtKeyOf(std::uint16_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        return vk; // Qt's keys for letters and digits are their ASCII codes
    }
    if (vk >= 0x70 && vk <= 0x87) {
        return Qt::Key_F1 + (vk - 0x70);
    }
    switch (vk) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    default:
        return 0;
    }
}

} // namespace

void BuildMenuBar(QMainWindow& window, const CMenuTemplate& menu, const CMenuHandlers& handlers) {
    for (const CPopupTemplate& popup : menu.popups) {
        QMenu* qmenu = window.menuBar()->addMenu(ToQt(popup.text));
        for (const CMenuItemTemplate& item : popup.items) {
            if (item.IsSeparator()) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(ToQt(item.text));
            action->setData(item.id);
            // Without NoRole, Qt on macOS may move an item to the application menu because of its
            // text.
            action->setMenuRole(QAction::NoRole);
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, &window,
                             [command = handlers.command, id] { command(id); });
            QObject::connect(action, &QAction::hovered, &window,
                             [hover = handlers.hover, id] { hover(id); });
        }
        // The state is asked for anew at each opening, which also overrides the toggle that Qt
        // itself makes when a checkable item is clicked.
        QObject::connect(qmenu, &QMenu::aboutToShow, &window, [update = handlers.update, qmenu] {
            for (QAction* action : qmenu->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                const CCommandState state = update(action->data().toInt());
                action->setEnabled(state.Enabled());
                // Checkable is set before checked, as an action shows a check only while it is
                // checkable.
                action->setCheckable(state.Checkable());
                action->setChecked(state.Checked());
            }
        });
        QObject::connect(qmenu, &QMenu::aboutToHide, &window, handlers.closed);
    }
}

void BuildAccelerators(QMainWindow& window, const CAcceleratorTable& table,
                       const std::function<void(int id)>& command) {
    for (const CAccelEntry& entry : table.entries) {
        const int key = QtKeyOf(entry.key);
        if (key == 0) {
            continue;
        }
        // The flags add up: FCONTROL and FSHIFT with key 'S' give Ctrl+Shift+S.
        int modifiers = 0;
        if ((entry.flags & FCONTROL) != 0) {
            modifiers |= Qt::CTRL;
        }
        if ((entry.flags & FSHIFT) != 0) {
            modifiers |= Qt::SHIFT;
        }
        if ((entry.flags & FALT) != 0) {
            modifiers |= Qt::ALT;
        }
        // The window is the shortcut's parent and deletes it.
        auto* shortcut = new QShortcut(QKeySequence(modifiers | key), &window);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = entry.command;
        QObject::connect(shortcut, &QShortcut::activated, &window, [command, id] { command(id); });
    }
}

} // namespace kestrin::internal
