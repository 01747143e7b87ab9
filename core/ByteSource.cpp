#include "ByteSource.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {

void CByteSource::SkipByReading(std::uint64_t n) {
    unsigned char scratch[16384];
    while (n > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
        const std::size_t got = Read(scratch, want);
        n -= got;
        if (got < want) {
            return;
        }
    }
}

std::size_t CMemoryByteSource::Read(void* dst, std::size_t n) {
    if (m_pos >= m_bytes.size()) {
        return 0;
    }
    const std::size_t avail = m_bytes.size() - static_cast<std::size_t>(m_pos);
    const std::size_t count = n < avail ? n : avail;
    if (count > 0) {
        std::memcpy(dst, m_bytes.data() + m_pos, count);
    }
    m_pos += count;
    return count;
}

void CMemoryByteSource::Skip(std::uint64_t n) {
    // Saturate rather than wrap: a skip of 4 GiB from near the top must stay past the end.
    m_pos = (UINT64_MAX - m_pos < n) ? UINT64_MAX : m_pos + n;
}

std::unique_ptr<CFileByteSource> CFileByteSource::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<CFileByteSource>(new CFileByteSource(file));
}

std::unique_ptr<CFileByteSource> CFileByteSource::OpenStandardInput() {
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<CFileByteSource>(new CFileByteSource(file));
}

CFileByteSource::CFileByteSource(std::FILE* file) : m_file(file) {
    const int fd = ::fileno(file);
    // A pipe, a socket or a terminal refuses even a seek that goes nowhere. Where it
    // succeeds it tells where the input starts: 0 for a file just opened, anywhere for a
    // standard input that the caller has read from before.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    m_seekable = at >= 0;
    if (m_seekable) {
        m_origin = static_cast<std::uint64_t>(at);
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto total = static_cast<std::uint64_t>(st.st_size);
        m_size = total > m_origin ? total - m_origin : 0;
    }
}

CFileByteSource::~CFileByteSource() {
    std::fclose(m_file);
}

std::size_t CFileByteSource::Read(void* dst, std::size_t n) {
    if (n == 0) {
        return 0;
    }
    if (m_seekPending) {
        // Seeking lazily keeps a run of skips to one system call, and a target beyond the
        // end of a regular file simply reads nothing.
        if (m_size && m_pos >= *m_size) {
            return 0;
        }
        if (m_pos > static_cast<std::uint64_t>(INT64_MAX) - m_origin ||
            ::fseeko(m_file, static_cast<off_t>(m_origin + m_pos), SEEK_SET) != 0) {
            return 0;
        }
        m_seekPending = false;
    }
    const std::size_t got = std::fread(dst, 1, n, m_file);
    m_pos += got;
    if (got < n && std::ferror(m_file)) {
        m_failed = true;
    }
    return got;
}

void CFileByteSource::Skip(std::uint64_t n) {
    if (!m_seekable) {
        // A failed seek would look like the end of the input; the bytes are there to read.
        SkipByReading(n);
        return;
    }
    m_pos = (UINT64_MAX - m_pos < n) ? UINT64_MAX : m_pos + n;
    m_seekPending = true;
}

int CCharReader::Get() {
    const int c = Next();
    if (m_tape != nullptr && c >= 0) {
        m_tape->push_back(static_cast<char>(c));
    }
    return c;
}

int CCharReader::Next() {
    if (m_pushed >= 0) {
        const int c = m_pushed;
        m_pushed = -1;
        return c;
    }
    if (m_next == m_end) {
        m_end = m_source.Read(m_buffer, sizeof m_buffer);
        m_next = 0;
        if (m_end == 0) {
            return -1;
        }
    }
    return m_buffer[m_next++];
}

void CCharReader::Unget(int c) {
    assert(m_pushed < 0 && "only one byte of push-back");
    if (c >= 0) {
        m_pushed = c;
        if (m_tape != nullptr && !m_tape->empty()) {
            m_tape->pop_back();
        }
    }
}

} // namespace kestrin
