/*
 * Keeps the running command's id in one variable, set and restored by scopes; the base target
 * handles nothing.
 */
#include "CommandTarget.h"

namespace kestrin {
namespace {

int g_nCurrentCommand = 0;

} // namespace

int CurrentCommandId() {
    return g_nCurrentCommand;
}

CCurrentCommandScope::CCurrentCommandScope(int id) : m_nPrevious(g_nCurrentCommand) {
    g_nCurrentCommand = id;
}

CCurrentCommandScope::~CCurrentCommandScope() {
    // After a nested command the outer id returns, not 0.
    g_nCurrentCommand = m_nPrevious;
}

bool CCommandTarget::OnCommand(int /*id*/) {
    return false;
}
bool CCommandTarget::OnUpdateCommand(CCommandState& /*state*/) {
    return false;
}

} // namespace kestrin
