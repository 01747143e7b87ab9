#pragma once
// A byte sink into a buffer taken once, so that a benchmark measures only the writer, not
// the growth of a string by fresh pages. Writing past the capacity fails the sink.

#include "ByteSink.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kestrin::bench {

class CBufferSink final : public CByteSink {
public:
    explicit CBufferSink(std::size_t capacity);
    bool Write(const void* src, std::size_t n) override;
    bool Failed() const override { return m_failed; }
    std::string FailureReason() const override { return m_failed ? "full" : ""; }
    // Starts again at the buffer's first byte (and keeps a failure).
    void Rewind() { m_used = 0; }

private:
    std::vector<char> m_bytes;
    std::size_t m_used = 0;
    bool m_failed = false;
};

} // namespace kestrin::bench
