#pragma once
// A byte sink into memory that cannot patch what it has taken, as a pipe cannot: the road of
// a stream whose header must go out before its length is known, without a pipe.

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
