#pragma once
// A file that replaces the one at its path only once it is complete. The bytes go to a new
// file beside the target (same folder, so the final move is a rename within one file
// system); Commit() flushes it, syncs it to the disk, closes it and renames it over the
// target. Until then, and whenever anything fails, the file that stood at the path is
// untouched, and the new file is removed again.
//
// Open() refuses, before it creates anything: a folder; an existing regular file that
// cannot be opened for writing, or that has no write permission bit at all (a read-only
// file is not replaced, even by a user the system would let write it); a path whose folder
// cannot take a new file. A path that exists and is not a regular file (a device such as
// /dev/full or /dev/null, a pipe) is written in place, as there is nothing to replace.
// A symbolic link to a regular file keeps pointing at it: the file it names is replaced.
// The replacement takes the mode (and, where allowed, the owner) of the file it replaces;
// a new file gets 0666 less the umask.
//
// Every write, the sync and the close are checked; the first failure is kept and reported
// by FailureReason(). Not for concurrent use; separate sinks may live on separate threads.

#include "ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrin {

class CReplacingFileSink final : public CByteSink {
public:
    struct OpenResult {
        std::unique_ptr<CReplacingFileSink> sink; // null when the path is refused
        std::string error;                        // why, when refused
    };
    static OpenResult Open(const std::string& path);

    ~CReplacingFileSink() override; // an uncommitted new file is removed
    CReplacingFileSink(const CReplacingFileSink&) = delete;
    CReplacingFileSink& operator=(const CReplacingFileSink&) = delete;

    bool Write(const void* src, std::size_t n) override;
    bool Failed() const override { return m_error != 0; }
    std::string FailureReason() const override;

    // Completes the file and puts it at the path. False when anything failed, before or now;
    // FailureReason() then says why. Call once.
    bool Commit();

private:
    CReplacingFileSink(int fd, std::string tempPath, std::string targetPath);
    bool Flush();
    bool WriteAll(const unsigned char* p, std::size_t n);
    void StartWriteback();
    void Discard();

    int m_fd;
    std::string m_tempPath; // empty when writing in place
    std::string m_targetPath;
    std::vector<unsigned char> m_buffer;
    int m_error = 0;                  // errno of the first failure
    std::uint64_t m_written = 0;      // bytes handed to the system
    std::uint64_t m_handedToDisk = 0; // of them, bytes whose writeback has been started
    bool m_committed = false;
};

} // namespace kestrin
