/*
 * Serves reads and skips from the kept bytes while the position lies inside them and from the
 * inner source after that, crossing over within one call if needed. One position both indexes the
 * kept bytes and counts from the input's start, which works because recording begins at byte 0 and
 * is dropped whole.
 */
#include "ReplayByteSource.h"

#include <algorithm>
#include <cstring>

namespace kestrin {

std::size_t CReplayByteSource::Read(void* dst, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    if (m_pos < m_kept.size()) {
        const std::size_t take = std::min<std::size_t>(n, m_kept.size() - m_pos);
        std::memcpy(out, m_kept.data() + m_pos, take);
        done = take;
        m_pos += take;
    }
    if (done < n) {
        const std::size_t got = m_inner.Read(out + done, n - done);
        // m_pos is still where this read began, so bytes join the prefix only without a gap: with
        // 10 stored and an unrecorded skip to 50, the prefix stays at 10.
        if (m_pos == m_prefix.size() && m_prefix.size() < kPrefixBytes) {
            const std::size_t keep = std::min(got, kPrefixBytes - m_prefix.size());
            m_prefix.append(reinterpret_cast<const char*>(out + done), keep);
        }
        if (m_recording) {
            // A block that would pass the limit ends the recording whole, since a replay must
            // start at byte 0; the caller still gets the block.
            if (m_kept.size() + got <= kMaxRecordBytes) {
                m_kept.insert(m_kept.end(), out + done, out + done + got);
            } else {
                m_lost = true;
                m_recording = false;
                m_kept.clear();
                m_kept.shrink_to_fit();
            }
        }
        done += got;
        m_pos += got;
    }
    return done;
}

void CReplayByteSource::Skip(std::uint64_t n) {
    if (m_pos < m_kept.size()) {
        const std::uint64_t inKept = std::min<std::uint64_t>(n, m_kept.size() - m_pos);
        m_pos += inKept;
        n -= inKept;
    }
    if (n == 0) {
        return;
    }
    if (m_recording) {
        // Read what is skipped, so that the next reader gets it too, as far as the recording
        // reaches: a short input (a pipe's end comes first) is kept whole whatever the skip.
        std::uint8_t buffer[4096];
        while (n > 0 && m_recording) {
            const std::size_t got =
                Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof buffer)));
            if (got == 0) {
                return;
            }
            n -= got;
        }
        if (n == 0) {
            return;
        }
    }
    // Measured, so that a skip the inner source cuts short moves m_pos only by that much.
    const std::uint64_t before = m_inner.Position();
    m_inner.Skip(n);
    m_pos += m_inner.Position() - before;
}

bool CReplayByteSource::Rewind() {
    if (m_lost || !m_recording) {
        return false;
    }
    m_pos = 0;
    return true;
}

void CReplayByteSource::StopRecording() {
    if (m_pos >= m_kept.size()) {
        m_recording = false;
        m_kept.clear();
        m_kept.shrink_to_fit();
        return;
    }
    m_recording = false; // still replaying; the kept bytes go once they are read
}

} // namespace kestrin
