#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kestrin::internal {

void CenterWindow(QWidget& dialog, const QWidget* owner) {
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect work = screen->availableGeometry();
    // Before the dialog is shown its frame is not known yet: it is taken to be as thick as
    // the owner's.
    QMargins frame;
    QRect around = work;
    if (owner != nullptr) {
        around = owner->frameGeometry();
        const QRect client = owner->geometry();
        frame = QMargins(client.left() - around.left(), client.top() - around.top(),
                         around.right() - client.right(), around.bottom() - client.bottom());
    }
    const QSize size = dialog.size().grownBy(frame);
    int x = around.left() + (around.width() - size.width()) / 2;
    int y = around.top() + (around.height() - size.height()) / 2;
    x = std::max(work.left(), std::min(x, work.right() + 1 - size.width()));
    y = std::max(work.top(), std::min(y, work.bottom() + 1 - size.height()));
    // Placed by its client area, which means the same before and after the platform
    // window exists (a move() of the frame does not).
    dialog.setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), dialog.size()));
}

} // namespace kestrin::internal
