/*
 * Keeps the one application object reachable through a file-local pointer, which the base
 * constructor sets and the destructor clears; the string and main-window lookups build on it.
 */
#include "AppContext.h"

#include <cassert>

namespace kestrin {
namespace {

CAppContext* g_pCurrent = nullptr;

} // namespace

CAppContext::CAppContext() {
    assert(g_pCurrent == nullptr && "one application object at a time");
    // Set before the derived constructor's body runs, so Current() already answers during it.
    g_pCurrent = this;
}

CAppContext::~CAppContext() {
    g_pCurrent = nullptr;
}

CAppContext* CAppContext::Current() {
    return g_pCurrent;
}

std::string CAppContext::LoadString(int id) const {
    return std::string(Resources().FindString(id).value_or(""));
}

namespace internal {

QWidget* MainWindowWidget() {
    const CAppContext* app = CAppContext::Current();
    return app != nullptr ? app->MainWindow() : nullptr;
}

} // namespace internal
} // namespace kestrin
