#pragma once
// The byte-source seam that every parser in core/ reads through. Tests and fuzzers feed
// bytes from memory; opening a path is a thin adapter (CFileByteSource).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kestrin {

class CByteSource {
public:
    virtual ~CByteSource() = default;

    // Copies up to n bytes into dst and returns how many were copied. A short count means
    // the end of the input (Failed() false) or a read error (Failed() true).
    virtual std::size_t Read(void* dst, std::size_t n) = 0;

    // Moves the position n bytes forward, as a relative seek does: moving past the end is
    // allowed, and every later Read then returns 0.
    virtual void Skip(std::uint64_t n) = 0;

    // Bytes consumed or skipped so far, counted from the start of the input.
    virtual std::uint64_t Position() const = 0;

    // Total length of the input in bytes, when the source knows it (files and memory do;
    // a pipe does not).
    virtual std::optional<std::uint64_t> Size() const = 0;

    // True once a read has failed for a reason other than the end of the input.
    virtual bool Failed() const = 0;
};

// Bytes held in memory; the span must outlive the source.
class CMemoryByteSource final : public CByteSource {
public:
    explicit CMemoryByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    explicit CMemoryByteSource(const std::string& bytes)
        : m_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
    // The source only looks at the bytes, so it must not be made from a temporary.
    explicit CMemoryByteSource(std::string&&) = delete;

    std::size_t Read(void* dst, std::size_t n) override;
    void Skip(std::uint64_t n) override;
    std::uint64_t Position() const override { return m_pos; }
    std::optional<std::uint64_t> Size() const override { return m_bytes.size(); }
    bool Failed() const override { return false; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_pos = 0;
};

// A file opened for reading in binary mode. Open() returns null when the path cannot be
// opened; the source closes the file when it is destroyed. StandardInput() reads the
// process's standard input (a pipe, a terminal or a redirected file) and leaves it open.
class CFileByteSource final : public CByteSource {
public:
    static std::unique_ptr<CFileByteSource> Open(const std::string& path);
    static std::unique_ptr<CFileByteSource> StandardInput();
    ~CFileByteSource() override;
    CFileByteSource(const CFileByteSource&) = delete;
    CFileByteSource& operator=(const CFileByteSource&) = delete;

    std::size_t Read(void* dst, std::size_t n) override;
    void Skip(std::uint64_t n) override;
    std::uint64_t Position() const override { return m_pos; }
    std::optional<std::uint64_t> Size() const override { return m_size; }
    bool Failed() const override { return m_failed; }

private:
    CFileByteSource(std::FILE* file, bool owned);

    std::FILE* m_file;
    bool m_owned;
    std::optional<std::uint64_t> m_size;
    std::uint64_t m_pos = 0;
    bool m_seekPending = false;
    bool m_failed = false;
};

// One byte at a time over a source, with one byte of push-back, as a C stream offers it
// to formatted input. Get() returns the byte as 0..255, or -1 at the end of the input.
class CCharReader {
public:
    explicit CCharReader(CByteSource& source) : m_source(source) {}

    int Get();
    void Unget(int c);

private:
    CByteSource& m_source;
    unsigned char m_buffer[4096];
    std::size_t m_next = 0;
    std::size_t m_end = 0;
    int m_pushed = -1;
};

} // namespace kestrin
