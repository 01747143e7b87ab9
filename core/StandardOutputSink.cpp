#include "ReplacingFileSink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {

CReplacingFileSink::OpenResult CReplacingFileSink::OpenStandardOutput() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return {nullptr, std::strerror(errno)};
    }
    std::unique_ptr<CReplacingFileSink> sink(
        new CReplacingFileSink(fd, Kind::InPlace, -1, nullptr, {}, "-"));
    // A write at an offset reaches a file opened for appending at its end instead, so
    // such a file is not patched.
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 &&
        at >= 0) {
        sink->m_patchable = true;
        sink->m_base = static_cast<std::uint64_t>(at);
    }
    return {std::move(sink), {}};
}

} // namespace kestrin
