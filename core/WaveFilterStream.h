#pragma once
// The streaming road of a filtering: a wave read a block at a time, each block through the
// cascade with its recursion state carried to the next (FilterBlock, CascadeKernel.h),
// clamped and encoded and written before the next is read. Memory does not grow with the
// wave: a few blocks of samples, plus at most kHoldBytes of output held back while the
// length of a piped input is not yet known.
//
// For every input the window's road reads (CAnalysisState::ReadWave, FilterWave, WriteWave),
// the bytes written are that road's bytes: the same header parser, size rules, frame decoder,
// cascade, clip and frame encoder; a cut-short file's silent tail filtered on, a partial
// frame's first sample kept, a mono wave written as its one channel. Refusals carry the same
// statuses and messages.
//
// The header's sizes:
// - a source of known length (a regular file): the extent is decided before anything is
//   written, and the header carries it;
// - a source of unknown length (a pipe): the extent is decided when its data ends (or as
//   soon as the declared size is sure to stand). A sink that can patch (a file, standard
//   output redirected to one) gets a header with the streaming placeholder at once and the
//   exact sizes patched in at the end. A sink that cannot (a pipe) gets the output held
//   back up to kHoldBytes: when the length is known by then, the exact header goes out;
//   otherwise the placeholder header (EncodeStreamingWaveHeader) goes out, which this
//   reader and common tools take as "the data runs to the end". The length counts as known
//   by then when the input has ended, or when half the declared size has come within the
//   hold's worth of data (DeclaredSizeStands), so that the declared size stands whatever
//   follows; the hold is never let go before that is judged.
// - a wave of more data than the limit (2 GiB less one byte; a placeholder size is read to
//   the end, whatever it says) is refused: a file at Open, a piped input when the limit is
//   passed, after what was written before (the caller's sink discards it if it is a file).
//
// One stream filters one wave; not for concurrent use (streams on separate threads are fine).

#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeKernel.h"
#include "ClipStatistics.h"
#include "WaveFormat.h"
#include "WaveHeader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

struct WaveStreamResult {
    bool ok = true;
    std::string message;  // empty when ok; otherwise "NAME: reason", the input's or output's
    ClipStatistics stats; // of the frames written, when ok
};

class CWaveFilterStream {
public:
    static constexpr std::size_t kDefaultBlockFrames = std::size_t{1} << 14;
    static constexpr std::size_t kHoldBytes = std::size_t{1} << 20;

    // blockFrames >= 1: the frames read, filtered and written at a time (tests vary it).
    // maxDataBytes <= kMaxWaveDataBytes: the most sample data accepted (WaveHeader.h); a
    // smaller limit lets the refusal of a longer wave be tried without 2 GiB of it.
    explicit CWaveFilterStream(std::size_t blockFrames = kDefaultBlockFrames,
                               std::uint64_t maxDataBytes = kMaxWaveDataBytes);

    // Reads the header from the source (at its start) and, when the source's length is
    // known, decides the data's extent. The refusals of ReadWave, with its messages. The
    // source must outlive Run.
    WaveReadResult Open(CByteSource& source, const std::string& name);

    // The format read by a successful Open.
    const WaveFormat& Format() const { return m_format; }

    // Filters the data through stages 0 .. count - 1 of the cascade (its own limit is not
    // used: the clip is the wave's, ClipLimit of its bits) into the sink, header first.
    // Requires a successful Open; call once. Failures of the sink are "outName: cannot
    // write: reason"; the sink is not committed here.
    WaveStreamResult Run(const CascadeCoefficients& cascade, CByteSink& sink,
                         const std::string& outName);

private:
    std::size_t m_blockFrames;
    std::uint64_t m_maxDataBytes;
    CByteSource* m_source = nullptr;
    std::string m_name;
    WaveFormat m_format;
    std::optional<std::uint64_t> m_held; // sample bytes of a source of known length
    std::optional<WaveExtent> m_extent;  // decided by Open for a source of known length
};

} // namespace kestrin
