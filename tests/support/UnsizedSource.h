#pragma once
// A byte source that seeks but cannot tell its size, as a device does: the third way a
// parser meets bytes, beside a sized file (CMemoryByteSource) and a pipe (CMemoryPipeSource).
// The bytes must outlive the source.

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrin::test {

class CUnsizedSource final : public CByteSource {
public:
    explicit CUnsizedSource(std::span<const std::uint8_t> bytes) : m_inner(bytes) {}
    explicit CUnsizedSource(const std::string& bytes) : m_inner(bytes) {}
    explicit CUnsizedSource(std::string&&) = delete;

    std::size_t Read(void* dst, std::size_t n) override { return m_inner.Read(dst, n); }
    void Skip(std::uint64_t n) override { m_inner.Skip(n); }
    std::uint64_t Position() const override { return m_inner.Position(); }
    std::optional<std::uint64_t> Size() const override { return std::nullopt; }
    bool Failed() const override { return false; }

private:
    CMemoryByteSource m_inner;
};

} // namespace kestrin::test
