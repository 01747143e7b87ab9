#include "ReplacingFileSink.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::string Reason(int err) {
    return std::strerror(err);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new, exclusive file in the folder; -1 with errno set when none can be made.
int CreateBeside(const std::string& folder, std::string& tempPath) {
    // Shared by every sink of the process, which may be opened from several threads at once.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "/.kestrin-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + ".tmp";
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

CReplacingFileSink::OpenResult CReplacingFileSink::Open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return {nullptr, Reason(errno)};
        }
        // A new file. (A dangling symbolic link is replaced by the file.)
        std::string tempPath;
        const int fd = CreateBeside(FolderOf(path), tempPath);
        if (fd < 0) {
            return {nullptr, Reason(errno)};
        }
        return {std::unique_ptr<CReplacingFileSink>(new CReplacingFileSink(fd, tempPath, path)),
                {}};
    }
    if (S_ISDIR(st.st_mode)) {
        return {nullptr, Reason(EISDIR)};
    }
    if (!S_ISREG(st.st_mode)) {
        // Nothing to replace: a device or a pipe takes the bytes where it stands.
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return {nullptr, Reason(errno)};
        }
        return {std::unique_ptr<CReplacingFileSink>(new CReplacingFileSink(fd, {}, path)), {}};
    }

    // An existing file: it must be writable by us and not marked read-only, as a rename
    // would pass over its permissions otherwise.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return {nullptr, "the file is read-only"};
    }
    const int probe = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        return {nullptr, Reason(errno)};
    }
    ::close(probe);
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return {nullptr, Reason(errno)};
    }
    const std::string target = real;
    std::free(real);

    std::string tempPath;
    const int fd = CreateBeside(FolderOf(target), tempPath);
    if (fd < 0) {
        return {nullptr, "cannot create a file beside it: " + Reason(errno)};
    }
    // The replacement keeps the old file's permissions and, where the system lets us, its
    // owner; neither is worth failing the write for.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    (void)::fchmod(fd, st.st_mode & 07777);
    return {std::unique_ptr<CReplacingFileSink>(new CReplacingFileSink(fd, tempPath, target)), {}};
}

CReplacingFileSink::CReplacingFileSink(int fd, std::string tempPath, std::string targetPath)
    : m_fd(fd), m_tempPath(std::move(tempPath)), m_targetPath(std::move(targetPath)) {
    m_buffer.reserve(kBufferSize);
}

CReplacingFileSink::~CReplacingFileSink() {
    if (!m_committed) {
        Discard();
    }
}

std::string CReplacingFileSink::FailureReason() const {
    return m_error != 0 ? Reason(m_error) : std::string();
}

bool CReplacingFileSink::Write(const void* src, std::size_t n) {
    if (m_error != 0) {
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(src);
    if (m_buffer.empty() && n >= kBufferSize) {
        // A whole block goes to the file as it is, without a copy into the buffer.
        return WriteAll(p, n);
    }
    while (n > 0) {
        const std::size_t room = kBufferSize - m_buffer.size();
        const std::size_t take = n < room ? n : room;
        m_buffer.insert(m_buffer.end(), p, p + take);
        p += take;
        n -= take;
        if (m_buffer.size() == kBufferSize && !Flush()) {
            return false;
        }
    }
    return true;
}

bool CReplacingFileSink::Flush() {
    if (!WriteAll(m_buffer.data(), m_buffer.size())) {
        return false;
    }
    m_buffer.clear();
    return true;
}

bool CReplacingFileSink::WriteAll(const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_error = errno;
            return false;
        }
        if (w == 0) {
            m_error = EIO;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    m_written += n;
    StartWriteback();
    return true;
}

void CReplacingFileSink::StartWriteback() {
#if defined(__linux__)
    // The file is synced before it replaces the old one. Handing the disk each few megabytes
    // as they are written lets it work while the rest is still being encoded, so that the
    // sync at the end has little left to wait for. Only a hint: its failure changes nothing,
    // and the sync reports any error.
    constexpr std::uint64_t kStep = std::uint64_t{8} << 20;
    if (!m_tempPath.empty() && m_written - m_handedToDisk >= kStep) {
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_handedToDisk),
                                static_cast<off_t>(m_written - m_handedToDisk),
                                SYNC_FILE_RANGE_WRITE);
        m_handedToDisk = m_written;
    }
#endif
}

bool CReplacingFileSink::Commit() {
    m_committed = true;
    if (m_error == 0) {
        Flush();
    }
    // A file is complete only once the disk has it: without the sync, a crash soon after
    // the rename could leave an empty file where the old one stood.
    if (m_error == 0 && !m_tempPath.empty() && ::fsync(m_fd) != 0) {
        m_error = errno;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && m_error == 0) {
        m_error = errno;
    }
    if (m_error == 0 && !m_tempPath.empty() &&
        ::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
        m_error = errno;
    }
    if (m_error != 0) {
        Discard();
        return false;
    }
    return true;
}

void CReplacingFileSink::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

} // namespace kestrin
