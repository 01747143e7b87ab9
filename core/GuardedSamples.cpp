#include "GuardedSamples.h"

#include <utility>

namespace kestrin {

void CGuardedSamples::Replace(CSampleArray&& fresh) {
    CSampleArray old = std::exchange(m_samples, std::move(fresh));
    if (m_role == Role::Output) {
        // Nobody can read the old output any more, so what it was owed is owed to nobody.
        m_ledger->Forget();
        return;
    }
    m_ledger->Release(std::move(old));
}

} // namespace kestrin
