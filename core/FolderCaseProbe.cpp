#include "ReplacingFileSink.h"

#include "HiddenName.h"
#include "NameStep.h"
#include "PendingName.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {

using detail::CNameStep;
using detail::kNameSize;
using detail::NextHiddenName;
using detail::PendingName;

bool CReplacingFileSink::FolderTakesAsOne(const std::string& folder, const std::string& a,
                                          const std::string& b) {
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    PendingName* const slot = detail::ReserveSlot();
    if (slot == nullptr) {
        ::close(dir);
        return false;
    }
    detail::InstallSignalCleanup();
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
            detail::Arm(slot, dir, probe);
            const int fd =
                ::openat(dir, probe, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0) {
                detail::Disarm(slot);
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
            detail::Disarm(slot);
        }
    }
    detail::ReleaseSlot(slot);
    ::close(dir);
    return same;
}

} // namespace kestrin
