#pragma once
// A file that replaces the one at its path only once it is complete. Every file the programs
// write goes through it.
//
// The bytes go to a temporary file in the target's folder (so the final move is a rename
// within one file system). Where the file system allows, the temporary has no name at all
// (O_TMPFILE), unless its SinkOptions ask for a named one: nothing of it can be left behind,
// however the process ends. Commit() flushes it, syncs it to the disk, links it in under a
// fresh hidden name and renames that over the target. Elsewhere the temporary is a hidden named
// file (".kestrin-PID-N.tmp") from the start; such a name, and the hidden name of a linked unnamed
// file until it is renamed, is removed when SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGXFSZ ends the
// process: a handler removes every name still pending, restores the signal's default action and
// raises it again, so the process ends with that signal's status. The handler is installed only
// over a signal's default action; a signal the process ignores or handles itself is left as it is.
// Sinks in other threads may be creating, linking or renaming their names when the signal comes:
// the handler first stops any further such step and waits for those under way (for some seconds at
// most, should a file system stop answering), so that it sees every name there is, and a thread
// whose rename it has stopped waits for the end instead of reporting a failure (PendingName.h,
// NameStep.h). Any number of sinks may be open at once. Only SIGKILL (or a crash) can leave a name
// behind: a named temporary, or an unnamed one's hidden name in the moment between its linking and
// its rename.
//
// Until Commit() succeeds, and whenever anything fails, the file that stood at the path is
// untouched, and the temporary is removed again.
//
// Open() refuses, before it creates anything: an empty path; a folder; an existing regular
// file that cannot be opened for writing, or that has no write permission bit at all (a
// read-only file is not replaced, even by a user the system would let write it); a path whose
// folder cannot take a new file. A path that exists and is not a regular file (a device such
// as /dev/full or /dev/null, a pipe) is written in place, as there is nothing to replace.
// A symbolic link to a regular file keeps pointing at it: the file it names is replaced.
// The replacement takes the mode (and, where allowed, the owner) of the file it replaces;
// a new file gets 0666 less the umask. The path is used byte for byte, whatever its encoding.
//
// Every write, the sync, the close, the link and the rename are checked; the first failure is
// kept and reported by FailureReason(). One sink is not for concurrent use; sinks in several
// threads may be open at once.

#include "ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

namespace detail {
struct PendingName; // an entry among the names removed on a signal
} // namespace detail

// How a sink makes its temporary. Each sink takes its own, so sinks in several threads may
// differ.
struct SinkOptions {
    // True: an unnamed temporary where the file system has them, a named one elsewhere.
    // False: always a named temporary, as on a file system without unnamed ones.
    bool unnamedTemporaries = true;
};

class CReplacingFileSink final : public CByteSink {
public:
    struct OpenResult {
        std::unique_ptr<CReplacingFileSink> sink; // null when the path is refused
        std::string error;                        // why, when refused
    };
    static OpenResult Open(const std::string& path, const SinkOptions& options = {});
    // Standard output, written where it stands (a pipe, a terminal, a device or a file):
    // nothing is replaced or synced. The sink writes through a duplicate of descriptor 1 and
    // closes that on Commit. It can patch (CanPatch) when standard output is a regular file
    // opened without O_APPEND, counting offsets from where the file stood when it opened.
    static OpenResult OpenStandardOutput();

    ~CReplacingFileSink() override; // an uncommitted temporary is removed
    CReplacingFileSink(const CReplacingFileSink&) = delete;
    CReplacingFileSink& operator=(const CReplacingFileSink&) = delete;

    bool Write(const void* src, std::size_t n) override;
    bool Failed() const override { return m_error != 0; }
    std::string FailureReason() const override;
    // The temporary of a replaced file can always be patched; a file written in place only
    // when it is standard output on a regular file (OpenStandardOutput).
    bool CanPatch() const override { return m_kind != Kind::InPlace || m_patchable; }
    bool Patch(std::uint64_t offset, const void* src, std::size_t n) override;

    // Completes the file and puts it at the path. False when anything failed, before or now;
    // FailureReason() then says why. Call once.
    bool Commit();

    // Whether the folder takes the file names a and b, alike but for case, for one entry, as a
    // file system that ignores case does. The folder itself says: an empty hidden file is made
    // under a name ending in a, looked up under the same name ending in b, and removed at once
    // (a signal that ends the process meanwhile removes it as it removes a temporary). Where
    // such names would be too long, a hidden name alone is looked up in the other case, and a
    // folder that ignores that takes a and b for one. False also when the folder takes no new
    // file: then no file can be written there at all.
    static bool FolderTakesAsOne(const std::string& folder, const std::string& a,
                                 const std::string& b);

private:
    enum class Kind {
        InPlace, // a device or a pipe, written where it stands
        Unnamed, // an O_TMPFILE file in the folder, linked in by Commit()
        Named    // a hidden named file in the folder
    };
    CReplacingFileSink(int fd, Kind kind, int folder, detail::PendingName* slot,
                       std::string tempName, std::string targetName);
    bool Flush();
    bool WriteAll(const unsigned char* p, std::size_t n);
    void StartWriteback();
    bool LinkAndRename();
    bool RenameNamed();
    void Discard();

    int m_fd;
    Kind m_kind;
    int m_folder;                // the target's folder (O_PATH), -1 when writing in place
    detail::PendingName* m_slot; // this sink's entry among the names removed on a signal, or null
    std::string m_tempName;      // the named temporary's name in the folder, while it exists
    std::string m_targetName;    // the target's name in the folder
    std::vector<unsigned char> m_buffer;
    int m_error = 0;                  // errno of the first failure
    std::uint64_t m_written = 0;      // bytes handed to the system
    std::uint64_t m_handedToDisk = 0; // of them, bytes whose writeback has been started
    bool m_committed = false;
    bool m_patchable = false; // in place: a regular file that pwrite reaches
    std::uint64_t m_base = 0; // in place: the file offset of the first byte written
};

} // namespace kestrin
