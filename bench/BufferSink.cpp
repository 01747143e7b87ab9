/*
 * Appends each write whole or not at all.
 */
#include "BufferSink.h"

#include <cstring>

namespace kestrin::bench {

CBufferSink::CBufferSink(std::size_t capacity) : m_bytes(capacity) {}

bool CBufferSink::Write(const void* src, std::size_t n) {
    // m_used never exceeds the size, so this subtraction cannot wrap, as m_used + n could.
    if (n > m_bytes.size() - m_used) {
        m_failed = true;
        return false;
    }
    std::memcpy(m_bytes.data() + m_used, src, n);
    m_used += n;
    return true;
}

} // namespace kestrin::bench
