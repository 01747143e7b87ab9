#include "CommandTarget.h"

#include "DataExchange.h"

namespace kestrin {

bool CCommandTarget::OnCommand(int /*id*/) {
    return false;
}
bool CCommandTarget::OnUpdateCommand(CCommandState& /*state*/) {
    return false;
}

void CDataExchange::Fail(int controlId) {
    m_bFailed = true;
    m_nFailedControl = controlId;
}

} // namespace kestrin
