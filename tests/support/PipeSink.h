#pragma once
// A byte sink in memory that cannot patch, as a pipe is: a writer must stream its header
// with the sizes worked out beforehand. Bytes() is everything written so far.

#include "ByteSink.h"

#include <cstddef>
#include <string>

namespace kestrin::test {

class CPipeSink final : public CByteSink {
public:
    bool Write(const void* src, std::size_t n) override { return m_inner.Write(src, n); }
    bool Failed() const override { return m_inner.Failed(); }
    std::string FailureReason() const override { return m_inner.FailureReason(); }
    const std::string& Bytes() const { return m_inner.Bytes(); }

private:
    CMemoryByteSink m_inner;
};

} // namespace kestrin::test
