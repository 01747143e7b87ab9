#pragma once
// A byte source that remembers the bytes it has given, so that a second reader can start
// again from the first byte after a first one has looked at the input and turned it down:
// the WAV header parser first, libsndfile after it, over a pipe as over a file.
//
// While recording, every byte read or skipped through it is kept, up to kMaxRecordBytes;
// a skip beyond that is passed on unrecorded and the recording is lost (Rewind() then
// returns false). After Rewind() the source gives the kept bytes again, then the rest of
// the inner source. Positions and the size count from the start of the inner source, as
// the inner source counts them. StopRecording() frees what was kept (the first reader
// took the input).

#include "ByteSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

class CReplayByteSource final : public CByteSource {
public:
    static constexpr std::size_t kMaxRecordBytes = std::size_t{4} << 20;

    // inner must stand at its start and outlive this source.
    explicit CReplayByteSource(CByteSource& inner) : m_inner(inner) {}

    std::size_t Read(void* dst, std::size_t n) override;
    void Skip(std::uint64_t n) override;
    std::uint64_t Position() const override { return m_pos; }
    std::optional<std::uint64_t> Size() const override { return m_inner.Size(); }
    bool Failed() const override { return m_inner.Failed(); }

    // Back to the first byte, as often as needed while recording; false when the bytes read
    // so far were not all kept, or the recording was stopped.
    bool Rewind();
    void StopRecording();

    // The first bytes of the input (up to kPrefixBytes of those read so far), kept even when
    // the recording is lost or stopped.
    static constexpr std::size_t kPrefixBytes = 64;
    const std::string& Prefix() const { return m_prefix; }

private:
    CByteSource& m_inner;
    std::vector<std::uint8_t> m_kept;
    std::string m_prefix;
    bool m_recording = true;
    bool m_lost = false;
    std::uint64_t m_pos = 0;
};

} // namespace kestrin
