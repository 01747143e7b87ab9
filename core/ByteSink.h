#pragma once
// The byte-sink seam that every writer in core/ writes through. Tests, fuzzers and
// benchmarks collect bytes in memory; files go through CReplacingFileSink.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrin {

class CByteSink {
public:
    virtual ~CByteSink() = default;

    // Appends n bytes. Returns false when they could not all be written; a failure is
    // sticky: once Failed() is true every later Write returns false and writes nothing.
    virtual bool Write(const void* src, std::size_t n) = 0;

    virtual bool Failed() const = 0;

    // Why the first failed write failed, in words; empty while nothing has failed.
    virtual std::string FailureReason() const = 0;

    // Whether Patch can write over bytes already written: memory and files that can seek
    // can, pipes and terminals cannot.
    virtual bool CanPatch() const { return false; }

    // Writes n bytes over bytes already written, offset counted from the first byte this
    // sink took; offset + n must not pass what was written. A failure is sticky, as for
    // Write. Calling it where CanPatch() is false is misuse.
    virtual bool Patch(std::uint64_t offset, const void* src, std::size_t n);
};

// Bytes collected in a string. Fails only when memory runs out.
class CMemoryByteSink final : public CByteSink {
public:
    bool Write(const void* src, std::size_t n) override;
    bool Failed() const override { return m_failed; }
    std::string FailureReason() const override { return m_failed ? "out of memory" : ""; }

    bool CanPatch() const override { return true; }
    bool Patch(std::uint64_t offset, const void* src, std::size_t n) override;

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    bool m_failed = false;
};

} // namespace kestrin
