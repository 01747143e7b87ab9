#include "ByteSink.h"

#include <new>
#include <stdexcept>

namespace kestrin {

bool CMemoryByteSink::Write(const void* src, std::size_t n) {
    if (m_failed) {
        return false;
    }
    try {
        m_bytes.append(static_cast<const char*>(src), n);
    } catch (const std::bad_alloc&) {
        m_failed = true;
    } catch (const std::length_error&) {
        m_failed = true;
    }
    return !m_failed;
}

} // namespace kestrin
