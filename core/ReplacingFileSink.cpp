#include "ReplacingFileSink.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::atomic<bool> g_allowUnnamed{true};

std::string Reason(int err) {
    return std::strerror(err);
}

// ----- names removed when a signal ends the process -----
//
// A list of fixed chunks that only grows, so that the signal handler walks it without a lock
// or an allocation while other threads add to it. A sink reserves an entry when it opens (so
// that nothing can fail later) and arms it with its temporary's name for as long as that name
// exists. There is no limit on the sinks open at once but memory.

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr std::size_t kNameSize = NAME_MAX + 1;

} // namespace

namespace detail {
struct PendingName {
    enum : int { kFree, kReserved, kArmed };
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[kNameSize] = {};
};
} // namespace detail

namespace {

using detail::PendingName;

struct PendingChunk {
    PendingName names[64];
    std::atomic<PendingChunk*> next{nullptr};
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<PendingChunk*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

PendingChunk g_firstChunk;

// A name comes into being or goes away only inside a name step (CNameStep). The handler first
// marks the process as ending, then waits until no step is under way: from then on no step
// starts, so the names it finds armed are all there are, and no thread renames or removes one
// of them behind its back (which would have made that thread report a failure that is none).
std::atomic<int> g_nameSteps{0};
std::atomic<bool> g_ending{false};

extern "C" void RemovePendingNamesAndDie(int sig) {
    const int savedErrno = errno;
    g_ending.store(true);
    // The steps hold the cleaned signals back, so none runs in this thread: each ends after a
    // few system calls in its own. A step stuck in a file system that no longer answers must
    // not keep the signal from ending the process, so the wait has a bound (some 5 s).
    for (int waited = 0; g_nameSteps.load() != 0 && waited < 50000; ++waited) {
        const timespec pause{0, 100000};
        ::nanosleep(&pause, nullptr);
    }
    for (PendingChunk* c = &g_firstChunk; c != nullptr;
         c = c->next.load(std::memory_order_acquire)) {
        for (PendingName& p : c->names) {
            if (p.state.load(std::memory_order_acquire) == PendingName::kArmed) {
                ::unlinkat(p.folder, p.name, 0);
            }
        }
    }
    // The signal is blocked while its handler runs: raised again under its default action,
    // it ends the process as soon as the handler returns, with the status it would have had.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

// Installed over a default action only: a signal the program ignores or handles itself stays
// the program's. Looked at again for every sink, as the program may change its mind.
void InstallHandlers() {
    for (const int sig : kCleanedSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction act {};
        act.sa_handler = RemovePendingNamesAndDie;
        sigemptyset(&act.sa_mask);
        for (const int other : kCleanedSignals) {
            sigaddset(&act.sa_mask, other);
        }
        act.sa_flags = SA_RESTART;
        ::sigaction(sig, &act, nullptr);
    }
}

// A free entry, from the first chunk on; a new chunk when all are taken. Null only when no
// memory is left for one.
PendingName* ReserveSlot() {
    for (PendingChunk* c = &g_firstChunk;;) {
        for (PendingName& p : c->names) {
            int expected = PendingName::kFree;
            if (p.state.compare_exchange_strong(expected, PendingName::kReserved,
                                                std::memory_order_acq_rel)) {
                return &p;
            }
        }
        PendingChunk* next = c->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            auto* fresh = new (std::nothrow) PendingChunk;
            if (fresh == nullptr) {
                return nullptr;
            }
            // Another thread may have hung its chunk here first: then that one is taken.
            if (c->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) {
                next = fresh;
            } else {
                delete fresh;
            }
        }
        c = next;
    }
}

void Arm(PendingName* slot, int folder, const char* name) {
    slot->folder = folder;
    std::memcpy(slot->name, name, std::strlen(name) + 1);
    slot->state.store(PendingName::kArmed, std::memory_order_release);
}

void Disarm(PendingName* slot) {
    slot->state.store(PendingName::kReserved, std::memory_order_release);
}

void ReleaseSlot(PendingName* slot) {
    slot->state.store(PendingName::kFree, std::memory_order_release);
}

// Holds the cleaned signals back from this thread, so that the handler never runs inside a
// name step of its own thread (it would wait for itself).
class CSignalsHeld {
public:
    CSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kCleanedSignals) {
            sigaddset(&set, sig);
        }
        ::pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    }
    ~CSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    CSignalsHeld(const CSignalsHeld&) = delete;
    CSignalsHeld& operator=(const CSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

// Where a name and its entry in the table change together. Only system calls run inside, no
// allocation and no lock: the handler waits for the step, and the thread it interrupted may
// hold the allocator's lock. Once a signal is ending the process, a step does not begin: the
// thread waits for the end, with its work neither finished nor reported.
class CNameStep {
public:
    CNameStep() {
        g_nameSteps.fetch_add(1);
        if (g_ending.load()) {
            g_nameSteps.fetch_sub(1);
            for (;;) {
                ::pause(); // the cleaned signals are held: only the process's end is left
            }
        }
    }
    ~CNameStep() { g_nameSteps.fetch_sub(1); }
    CNameStep(const CNameStep&) = delete;
    CNameStep& operator=(const CNameStep&) = delete;

private:
    CSignalsHeld m_held; // before the count: the handler may not run here from now on
};

// A hidden name for this process that no earlier call has used, followed by `tail` (a
// name's own characters, or nothing), written into `out` without allocating. False when it
// would not fit in a file name.
bool NextHiddenName(char (&out)[kNameSize], const char* tail = nullptr) {
    static std::atomic<unsigned> counter{0};
    const auto number = [](char* at, unsigned long value) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) {
            *at++ = digits[--n];
        }
        return at;
    };
    char* at = out;
    const char kPrefix[] = ".kestrin-";
    std::memcpy(at, kPrefix, sizeof kPrefix - 1);
    at += sizeof kPrefix - 1;
    at = number(at, static_cast<unsigned long>(::getpid()));
    *at++ = '-';
    at = number(at, counter++);
    const char* end = tail == nullptr ? ".tmp" : tail;
    const std::size_t rest = std::strlen(end);
    if (tail != nullptr) {
        *at++ = '-';
    }
    if (static_cast<std::size_t>(at - out) + rest > NAME_MAX) {
        return false;
    }
    std::memcpy(at, end, rest + 1);
    return true;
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
int CreateUnnamed(int folder) {
#if defined(O_TMPFILE)
    if (!g_allowUnnamed.load(std::memory_order_relaxed)) {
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

void CReplacingFileSink::AllowUnnamedTemporaries(bool allow) {
    g_allowUnnamed.store(allow, std::memory_order_relaxed);
}

CReplacingFileSink::OpenResult CReplacingFileSink::Open(const std::string& path) {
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
    InstallHandlers();

    Kind kind = Kind::Unnamed;
    std::string tempName;
    int fd = CreateUnnamed(folder);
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

bool CReplacingFileSink::FolderTakesAsOne(const std::string& folder, const std::string& a,
                                          const std::string& b) {
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    PendingName* const slot = ReserveSlot();
    if (slot == nullptr) {
        ::close(dir);
        return false;
    }
    InstallHandlers();
    bool same = false;
    {
        // Names go into fixed buffers: the step may not allocate.
        char probe[kNameSize];
        char other[kNameSize];
        const CNameStep step;
        bool made = false;
        for (int attempt = 0; attempt < 100 && !made; ++attempt) {
            if (NextHiddenName(probe, a.c_str()) &&
                std::strlen(probe) - a.size() + b.size() <= NAME_MAX) {
                const std::size_t prefix = std::strlen(probe) - a.size();
                std::memcpy(other, probe, prefix);
                std::memcpy(other + prefix, b.c_str(), b.size() + 1);
            } else {
                // Too long with the names in it: the case of a hidden name alone.
                NextHiddenName(probe);
                std::size_t i = 0;
                for (; probe[i] != '\0'; ++i) {
                    const char c = probe[i];
                    other[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                }
                other[i] = '\0';
            }
            Arm(slot, dir, probe);
            const int fd =
                ::openat(dir, probe, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0) {
                Disarm(slot);
                if (errno != EEXIST) {
                    break;
                }
                continue;
            }
            made = true;
            ::close(fd);
            // Only the folder can have made the other name: the probe's is new to it. (The
            // inode numbers do not tell: a FUSE folder may number each name it is asked for.)
            struct stat st {};
            same = ::fstatat(dir, other, &st, AT_SYMLINK_NOFOLLOW) == 0;
            ::unlinkat(dir, probe, 0);
            Disarm(slot);
        }
    }
    ReleaseSlot(slot);
    ::close(dir);
    return same;
}

CReplacingFileSink::OpenResult CReplacingFileSink::OpenStandardOutput() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return {nullptr, Reason(errno)};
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
