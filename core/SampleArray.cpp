#include "SampleArray.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrin {
namespace {

// A long wave's arrays are hundreds of megabytes: in 2 MiB pages the system takes one fault
// where it would take 512, and the filtering misses the TLB far less.
void AdviseHugePages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    if (bytes < 4 * kHuge) {
        return;
    }
    // The whole huge pages inside the block.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    const std::size_t lead = static_cast<std::size_t>((kHuge - address % kHuge) % kHuge);
    const std::size_t span = (bytes - lead) / kHuge * kHuge;
    if (span > 0) {
        (void)::madvise(static_cast<char*>(p) + lead, span, MADV_HUGEPAGE);
    }
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace

bool CSampleArray::Allocate(std::size_t count) {
    m_data.reset();
    m_size = 0;
    // calloc: large arrays come as untouched zero pages from the system.
    void* p = std::calloc(count == 0 ? 1 : count, sizeof(double));
    if (p == nullptr) {
        return false;
    }
    AdviseHugePages(p, count * sizeof(double));
    m_data.reset(static_cast<double*>(p));
    m_size = count;
    return true;
}

} // namespace kestrin
