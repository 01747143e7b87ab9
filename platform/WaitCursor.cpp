#include "WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <atomic>

namespace kestrin {

namespace {
// Read by tests from other threads while a command works.
std::atomic<int> g_depth{0};
} // namespace

CWaitCursor::CWaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // No events are processed here: nothing may paint between a command's dialog and
        // its work. The window system is told of the cursor at once.
        m_bShown = true;
        ++g_depth;
    }
}

CWaitCursor::~CWaitCursor() {
    if (m_bShown) {
        QApplication::restoreOverrideCursor();
        --g_depth;
    }
}

int CWaitCursor::Depth() {
    return g_depth;
}

} // namespace kestrin
