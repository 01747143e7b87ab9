#include "ReplacingFileSink.h"

#include "HiddenName.h"
#include "NameStep.h"
#include "PendingName.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {
namespace {

using detail::Arm;
using detail::CNameStep;
using detail::Disarm;
using detail::kNameSize;
using detail::NextHiddenName;
using detail::PendingName;
using detail::ReleaseSlot;
using detail::ReserveSlot;

constexpr std::size_t kBufferSize = 1 << 16;

std::string Reason(int err) {
    return std::strerror(err);
}

// The folder and the name in it; the folder of a bare name is ".".
void Split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// An unnamed file in the folder that Commit() can link in; -1 where there is none. Linking
// goes through /proc/self/fd, which any user may do, so without /proc the named road is taken.
int CreateUnnamed(int folder, const SinkOptions& options) {
#if defined(O_TMPFILE)
    if (!options.unnamedTemporaries) {
        return -1;
    }
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1; // not supported here, or the folder takes no file: the named road says
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[16];
    if (::readlink(link, target, sizeof target) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    (void)options;
    return -1;
#endif
}

// A new, exclusive named file in the folder, armed in the slot; -1 with errno set when none
// can be made.
int CreateNamedIn(int folder, PendingName* slot, char (&name)[kNameSize]) {
    const CNameStep step;
    for (int attempt = 0; attempt < 100; ++attempt) {
        NextHiddenName(name);
        Arm(slot, folder, name);
        const int fd =
            ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        const int err = errno;
        Disarm(slot);
        if (err != EEXIST) {
            errno = err;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int CreateNamed(int folder, PendingName* slot, std::string& name) {
    char buffer[kNameSize];
    const int fd = CreateNamedIn(folder, slot, buffer);
    if (fd >= 0) {
        const int err = errno;
        name = buffer;
        errno = err;
    }
    return fd;
}

struct Prepared {
    std::string folder;
    std::string name;
    bool replaces = false; // an existing file stands at the path
    struct stat st {};
};

// Everything that can be refused by looking at the path: an empty one, a folder, a read-only
// or unwritable file. Sets inPlace for a path that is neither missing nor a regular file.
std::string Prepare(const std::string& path, Prepared& p, bool& inPlace) {
    inPlace = false;
    if (path.empty()) {
        return "the file name is empty";
    }
    if (::stat(path.c_str(), &p.st) != 0) {
        if (errno != ENOENT) {
            return Reason(errno);
        }
        // A new file. (A dangling symbolic link is replaced by the file.)
        Split(path, p.folder, p.name);
        return p.name.empty() ? Reason(EISDIR) : std::string();
    }
    if (S_ISDIR(p.st.st_mode)) {
        return Reason(EISDIR);
    }
    if (!S_ISREG(p.st.st_mode)) {
        inPlace = true;
        return {};
    }
    // An existing file: it must be writable by us and not marked read-only, as a rename
    // would pass over its permissions otherwise.
    if ((p.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return "the file is read-only";
    }
    const int probe = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        return Reason(errno);
    }
    ::close(probe);
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return Reason(errno);
    }
    Split(real, p.folder, p.name);
    std::free(real);
    p.replaces = true;
    return {};
}

} // namespace

CReplacingFileSink::OpenResult CReplacingFileSink::Open(const std::string& path,
                                                        const SinkOptions& options) {
    Prepared p;
    bool inPlace = false;
    if (std::string why = Prepare(path, p, inPlace); !why.empty()) {
        return {nullptr, why};
    }
    if (inPlace) {
        // Nothing to replace: a device or a pipe takes the bytes where it stands.
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return {nullptr, Reason(errno)};
        }
        return {std::unique_ptr<CReplacingFileSink>(
                    new CReplacingFileSink(fd, Kind::InPlace, -1, nullptr, {}, path)),
                {}};
    }

    const std::string beside = p.replaces ? "cannot create a file beside it: " : "";
    const int folder = ::open(p.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return {nullptr, beside + Reason(errno)};
    }
    PendingName* const slot = ReserveSlot();
    if (slot == nullptr) {
        ::close(folder);
        return {nullptr, Reason(ENOMEM)};
    }
    detail::InstallSignalCleanup();

    Kind kind = Kind::Unnamed;
    std::string tempName;
    int fd = CreateUnnamed(folder, options);
    if (fd < 0) {
        kind = Kind::Named;
        fd = CreateNamed(folder, slot, tempName);
    }
    if (fd < 0) {
        const int err = errno;
        ReleaseSlot(slot);
        ::close(folder);
        return {nullptr, beside + Reason(err)};
    }
    if (p.replaces) {
        // The replacement keeps the old file's permissions and, where the system lets us, its
        // owner; neither is worth failing the write for.
        if (::fchown(fd, p.st.st_uid, p.st.st_gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), p.st.st_gid);
        }
        (void)::fchmod(fd, p.st.st_mode & 07777);
    }
    return {std::unique_ptr<CReplacingFileSink>(
                new CReplacingFileSink(fd, kind, folder, slot, std::move(tempName), p.name)),
            {}};
}

CReplacingFileSink::CReplacingFileSink(int fd, Kind kind, int folder, detail::PendingName* slot,
                                       std::string tempName, std::string targetName)
    : m_fd(fd), m_kind(kind), m_folder(folder), m_slot(slot), m_tempName(std::move(tempName)),
      m_targetName(std::move(targetName)) {
    m_buffer.reserve(kBufferSize);
}

CReplacingFileSink::~CReplacingFileSink() {
    if (!m_committed) {
        Discard();
    }
    if (m_slot != nullptr) {
        ReleaseSlot(m_slot);
    }
    if (m_folder >= 0) {
        ::close(m_folder);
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
    if (n >= kBufferSize) {
        // A whole block goes to the file as it is, without a copy into the buffer: after
        // what the buffer holds (a header before the first block), which would otherwise
        // make every later block pass through the buffer a part at a time.
        return Flush() && WriteAll(p, n);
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

bool CReplacingFileSink::Patch(std::uint64_t offset, const void* src, std::size_t n) {
    assert(CanPatch());
    if (m_error != 0 || !Flush()) {
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(src);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w =
            ::pwrite(m_fd, p + done, n - done, static_cast<off_t>(m_base + offset + done));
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
    if (m_kind != Kind::InPlace && m_written - m_handedToDisk >= kStep) {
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
    if (m_error == 0 && m_kind != Kind::InPlace && ::fsync(m_fd) != 0) {
        m_error = errno;
    }
    if (m_error != 0) {
        Discard();
        return false;
    }
    switch (m_kind) {
    case Kind::InPlace: {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            m_error = errno;
        }
        break;
    }
    case Kind::Unnamed:
        LinkAndRename();
        break;
    case Kind::Named:
        RenameNamed();
        break;
    }
    return m_error == 0;
}

// The unnamed file gets a hidden name, loses its descriptor and takes the target's place.
// Should a signal end the process meanwhile, the hidden name is removed.
bool CReplacingFileSink::LinkAndRename() {
    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", m_fd);
    char hidden[kNameSize];
    const CNameStep step;
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
        NextHiddenName(hidden);
        Arm(m_slot, m_folder, hidden);
        linked = ::linkat(AT_FDCWD, fdPath, m_folder, hidden, AT_SYMLINK_FOLLOW) == 0;
#if defined(AT_EMPTY_PATH)
        if (!linked && errno == ENOENT) {
            // No /proc any more: linking the descriptor itself needs a privilege.
            linked = ::linkat(m_fd, "", m_folder, hidden, AT_EMPTY_PATH) == 0;
        }
#endif
        if (!linked) {
            m_error = errno;
            Disarm(m_slot);
            if (m_error != EEXIST) {
                break;
            }
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (!linked) {
        ::close(fd);
        return false;
    }
    m_error = 0;
    if (::close(fd) != 0 || ::renameat(m_folder, hidden, m_folder, m_targetName.c_str()) != 0) {
        m_error = errno;
        ::unlinkat(m_folder, hidden, 0);
    }
    Disarm(m_slot);
    return m_error == 0;
}

bool CReplacingFileSink::RenameNamed() {
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = errno;
        Discard();
        return false;
    }
    const CNameStep step;
    if (::renameat(m_folder, m_tempName.c_str(), m_folder, m_targetName.c_str()) != 0) {
        m_error = errno;
        ::unlinkat(m_folder, m_tempName.c_str(), 0);
    }
    m_tempName.clear();
    Disarm(m_slot);
    return m_error == 0;
}

void CReplacingFileSink::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty()) {
        ::unlinkat(m_folder, m_tempName.c_str(), 0);
        m_tempName.clear();
        Disarm(m_slot);
    }
}

} // namespace kestrin
