/*
 * Keeps written bytes in a string, turning a failed allocation into a lasting failure flag instead
 * of an exception.
 */
#include "ByteSink.h"

#include <cassert>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kestrin {

bool CMemoryByteSink::Write(const void* src, std::size_t n) {
    if (m_failed) {
        return false;
    }
    try {
        // A throwing append leaves the string unchanged, so earlier bytes survive.
        m_bytes.append(static_cast<const char*>(src), n);
    } catch (const std::bad_alloc&) {
        m_failed = true;
    } catch (const std::length_error&) {
        m_failed = true;
    }
    return !m_failed;
}

bool CByteSink::Patch(std::uint64_t /*offset*/, const void* /*src*/, std::size_t /*n*/) {
    assert(false && "Patch on a sink that cannot patch");
    return false;
}

bool CMemoryByteSink::Patch(std::uint64_t offset, const void* src, std::size_t n) {
    assert(offset <= m_bytes.size() && n <= m_bytes.size() - offset);
    // Subtracting after the offset test avoids overflow in offset + n: with 10 bytes held, offset
    // 8 allows at most 2.
    if (m_failed || offset > m_bytes.size() || n > m_bytes.size() - offset) {
        return false;
    }
    std::memcpy(m_bytes.data() + offset, src, n);
    return true;
}

} // namespace kestrin
