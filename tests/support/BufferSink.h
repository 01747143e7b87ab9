#pragma once
// A byte sink into a buffer taken once, for measuring a writer alone: no growth of a string
// by fresh pages. Fails, as a full disk does, once the bytes would exceed the capacity;
// Rewind() starts over at the front and keeps the failure.

#include "ByteSink.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace kestrin::test {

class CBufferSink final : public CByteSink {
public:
    explicit CBufferSink(std::size_t capacity) : m_bytes(capacity) {}
    bool Write(const void* src, std::size_t n) override {
        if (n > m_bytes.size() - m_used) {
            m_failed = true;
            return false;
        }
        std::memcpy(m_bytes.data() + m_used, src, n);
        m_used += n;
        return true;
    }
    bool Failed() const override { return m_failed; }
    std::string FailureReason() const override { return m_failed ? "full" : ""; }
    void Rewind() { m_used = 0; }

private:
    std::vector<char> m_bytes;
    std::size_t m_used = 0;
    bool m_failed = false;
};

} // namespace kestrin::test
