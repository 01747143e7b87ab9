/*
 * Counts finished files and their bytes and shows them on a stream, under one mutex that guards
 * the counters, the writes and the length of the line last drawn. FileDone adds to the totals,
 * prints a message if there is one, then redraws the line through FormatProgress and
 * FormatByteCount.
 */
#include "BatchProgress.h"

#include "PrintableText.h"

#include <iterator>
#include <limits>

namespace kestrin::cli {

std::string FormatByteCount(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    std::uint64_t unit = 1000;
    std::size_t k = 0;
    // The bound on k stops at EB, where unit is 10^18 and still fits in 64 bits.
    while (k + 1 < std::size(kUnits) && bytes / unit >= 1000) {
        unit *= 1000;
        ++k;
    }
    // Tenths of the unit, rounded half up, without forming bytes * 10.
    const auto tenths = [&](std::uint64_t u) {
        const std::uint64_t step = u / 10;
        return bytes / step + (bytes % step >= step / 2 ? 1 : 0);
    };
    std::uint64_t t = tenths(unit);
    // Rounding can reach 1000.0: 999950 bytes give 10000 tenths of a kB, so the unit becomes MB
    // and the result is "1.0 MB".
    if (t >= 10000 && k + 1 < std::size(kUnits)) {
        unit *= 1000;
        ++k;
        t = tenths(unit);
    }
    return std::to_string(t / 10) + "." + std::to_string(t % 10) + " " + kUnits[k];
}

std::string FormatProgress(std::size_t done, std::size_t total, std::uint64_t bytes) {
    return std::to_string(done) + "/" + std::to_string(total) + " files, " + FormatByteCount(bytes);
}

CBatchProgress::CBatchProgress(std::FILE* to, bool showLine, std::size_t total)
    : m_to(to), m_showLine(showLine), m_total(total) {
    if (m_showLine) {
        const std::lock_guard<std::mutex> hold(m_lock);
        DrawLine();
    }
}

void CBatchProgress::FileDone(std::uint64_t bytes, const std::string& failure) {
    const std::lock_guard<std::mutex> hold(m_lock);
    ++m_done;
    // Compares against the room left, as the sum itself could wrap; the total stays at the maximum
    // instead.
    m_bytes = bytes > std::numeric_limits<std::uint64_t>::max() - m_bytes
                  ? std::numeric_limits<std::uint64_t>::max()
                  : m_bytes + bytes;
    if (!failure.empty()) {
        std::string text;
        if (m_showLine) {
            // The message takes the progress line's place; the line follows below it.
            text = "\r" + std::string(m_lineLength, ' ') + "\r";
            // The old line is already blanked, so DrawLine has nothing to pad after the message.
            m_lineLength = 0;
        }
        text += "kestrin-cli: " + PrintableText(failure) + "\n"; // as Fail shows a message
        std::fputs(text.c_str(), m_to);
    }
    if (m_showLine) {
        DrawLine();
    }
}

void CBatchProgress::Finish() {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_showLine) {
        std::fputs("\n", m_to);
        m_lineLength = 0;
    }
    std::fflush(m_to);
}

// Takes no lock itself, since the callers hold m_lock and a std::mutex must not be locked twice by
// one thread. Going from "9/40 files, 999.9 kB" to "10/40 files, 1.0 MB" shrinks the line from 20
// to 19 characters, so one blank is added.
void CBatchProgress::DrawLine() {
    const std::string line = FormatProgress(m_done, m_total, m_bytes);
    std::string text = "\r" + line;
    if (line.size() < m_lineLength) {
        // Blank what a longer line before it left behind.
        text += std::string(m_lineLength - line.size(), ' ');
    }
    m_lineLength = line.size();
    std::fputs(text.c_str(), m_to);
}

} // namespace kestrin::cli
