#pragma once
// What a batch of files tells standard error while it runs: one line per file that failed,
// and, when standard error is a terminal, one progress line ("12/40 files, 1.2 GB") that is
// rewritten in place with a carriage return after every finished file and ended by a line
// feed when the batch is done. Anywhere else only the failures are written.
//
// Safe to call from several threads at once; each call writes whole lines.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace kestrin::cli {

// "512 B", "1.0 kB", "1.2 GB": decimal units, one decimal from a kilobyte on, rounded half
// up; a value that would round to 1000.0 is given in the next unit.
std::string FormatByteCount(std::uint64_t bytes);

// "12/40 files, 1.2 GB"
std::string FormatProgress(std::size_t done, std::size_t total, std::uint64_t bytes);

class CBatchProgress {
public:
    // Writes the first progress line ("0/N files, 0 B") at once when showLine is true.
    CBatchProgress(std::FILE* to, bool showLine, std::size_t total);
    CBatchProgress(const CBatchProgress&) = delete;
    CBatchProgress& operator=(const CBatchProgress&) = delete;

    // One file is done, having read the given bytes; failure is its message ("FILE: reason"):
    // why it failed, or a warning about a file that was written; empty when there is none.
    void FileDone(std::uint64_t bytes, const std::string& failure);

    // Ends the progress line. Call once, after the last FileDone.
    void Finish();

private:
    void DrawLine(); // with m_lock held

    std::FILE* m_to;
    bool m_showLine;
    std::size_t m_total;
    std::size_t m_done = 0;
    std::uint64_t m_bytes = 0;
    std::size_t m_lineLength = 0; // of the progress line now on the terminal
    std::mutex m_lock;
};

} // namespace kestrin::cli
