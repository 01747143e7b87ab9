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
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin) {
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
