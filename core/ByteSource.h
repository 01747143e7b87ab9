#pragma once
// The byte-source seam that every parser in core/ reads through. Tests and fuzzers feed
// bytes from memory (as a file or as a pipe gives them); opening a path is a thin adapter
// (CFileByteSource).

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

    // Moves the position n bytes forward. A source that can seek does it as a relative seek
    // does: moving past the end is allowed, and every later Read then returns 0. A source
    // that cannot (a pipe) reads the bytes and drops them, and stops at the end of the
    // input. Either way nothing is read that lies before the new position.
    virtual void Skip(std::uint64_t n) = 0;

    // Bytes consumed or skipped so far, counted from the start of the input. After a skip
    // past the end, a seeking source counts the whole skip, a reading one what was there.
    virtual std::uint64_t Position() const = 0;

    // Total length of the input in bytes, from its start, when the source knows it (files
    // and memory do; a pipe does not).
    virtual std::optional<std::uint64_t> Size() const = 0;

    // True once a read has failed for a reason other than the end of the input.
    virtual bool Failed() const = 0;

protected:
    // Skip for a source that cannot seek: reads up to n bytes a buffer at a time and drops
    // them; stops early at the end of the input or at a read error.
    void SkipByReading(std::uint64_t n);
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

// Bytes held in memory, given as a pipe gives them: the size is not known and Skip reads.
// For tests and fuzzers, so that the road of a pipe runs without one. The span must
// outlive the source.
class CMemoryPipeSource final : public CByteSource {
public:
    explicit CMemoryPipeSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    explicit CMemoryPipeSource(const std::string& bytes) : m_bytes(bytes) {}
    explicit CMemoryPipeSource(std::string&&) = delete;

    std::size_t Read(void* dst, std::size_t n) override { return m_bytes.Read(dst, n); }
    void Skip(std::uint64_t n) override { SkipByReading(n); }
    std::uint64_t Position() const override { return m_bytes.Position(); }
    std::optional<std::uint64_t> Size() const override { return std::nullopt; }
    bool Failed() const override { return false; }

private:
    CMemoryByteSource m_bytes;
};

// A file opened for reading in binary mode: a regular file, a device or a pipe. Open()
// returns null when the path cannot be opened; the source closes the file when it is
// destroyed. Size() is known for a regular file only; Skip seeks where the file can seek
// (regular files, most devices) and reads elsewhere (pipes, sockets, terminals).
class CFileByteSource final : public CByteSource {
public:
    static std::unique_ptr<CFileByteSource> Open(const std::string& path);
    // Standard input, through a duplicate of descriptor 0 (closed with the source): a
    // regular file redirected to it has its size, a pipe has none. The input starts where
    // standard input stands, so a file that a shell has partly read is taken from there on
    // as a pipe would give it: positions, seeks and the size count from that offset. Null
    // when standard input is closed.
    static std::unique_ptr<CFileByteSource> OpenStandardInput();
    ~CFileByteSource() override;
    CFileByteSource(const CFileByteSource&) = delete;
    CFileByteSource& operator=(const CFileByteSource&) = delete;

    std::size_t Read(void* dst, std::size_t n) override;
    void Skip(std::uint64_t n) override;
    std::uint64_t Position() const override { return m_pos; }
    std::optional<std::uint64_t> Size() const override { return m_size; }
    bool Failed() const override { return m_failed; }

private:
    explicit CFileByteSource(std::FILE* file);

    std::FILE* m_file;
    std::uint64_t m_origin = 0; // the file offset of the input's start
    std::optional<std::uint64_t> m_size;
    bool m_seekable = false;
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

    // While a tape is set, every byte Get returns is appended to it and Unget takes that
    // byte back off: the tape then holds the text a scanner consumed, for a message about
    // it. nullptr stops the recording.
    void SetTape(std::string* tape) { m_tape = tape; }

private:
    int Next();

    CByteSource& m_source;
    unsigned char m_buffer[4096];
    std::size_t m_next = 0;
    std::size_t m_end = 0;
    int m_pushed = -1;
    std::string* m_tape = nullptr;
};

} // namespace kestrin
