#pragma once
// The one road of a filtered wave: frames taken a block at a time, each block through the
// cascade with its recursion state carried to the next (FilterBlock, CascadeKernel.h),
// clamped, encoded and written. Memory does not grow with the wave: a few blocks of
// samples, plus at most kHoldBytes of output held back while the length of a piped input
// is not yet known.
//
// The frames come from a wave file's bytes (Open: the command line) or from arrays in
// memory (OpenFrames: the window's input arrays, for its write command). Either way the
// bytes written are the window's: the same header parser, size rules, frame decoder,
// cascade, clip and frame encoder; a cut-short file's silent tail filtered on, a partial
// frame's first sample kept, a mono wave written as its one channel. Refusals carry the
// window's statuses and messages.
//
// Filtering beside writing: a worker thread decodes, filters, clamps and encodes block k + 1
// while the calling thread reads the next block's bytes and writes block k's; the blocks go
// through a few slots in order, and the recursion state stays with the worker.
// The bytes are those of the one-thread road, which is taken when the machine has one
// hardware thread, when the thread cannot be started, or when the caller asks for it.
//
// The header's sizes:
// - frames in memory and a source of known length (a regular file): the extent is decided
//   before anything is written, and the header carries it;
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
    std::string message;     // empty when ok; otherwise "NAME: reason", the input's or output's
    ClipStatistics stats;    // of the frames written, when ok
    bool overlapped = false; // a second thread filtered beside the writing
};

// How a stream may use threads.
enum class StreamThreads {
    Beside, // filtering on a worker thread beside the writing, where the machine allows
    One     // everything on the calling thread
};

// Frames held in memory, as the window holds its input: one array per channel.
struct WaveFrames {
    WaveFormat format;   // the fmt fields written as they are (declaredDataSize unused)
    int sampleBytes = 2; // bytes a written sample takes: 1 or 2
    double limit = 0.0;  // the clip after the cascade
    const double* left = nullptr;
    const double* right = nullptr; // read only for two channels
    std::size_t frames = 0;
};

class CWaveFilterStream {
public:
    static constexpr std::size_t kDefaultBlockFrames = std::size_t{1} << 16;
    static constexpr std::size_t kHoldBytes = std::size_t{1} << 20;

    // blockFrames >= 1: the frames read, filtered and written at a time (tests vary it).
    // maxDataBytes <= kMaxWaveDataBytes: the most sample data accepted (WaveHeader.h); a
    // smaller limit lets the refusal of a longer wave be tried without 2 GiB of it.
    explicit CWaveFilterStream(std::size_t blockFrames = kDefaultBlockFrames,
                               std::uint64_t maxDataBytes = kMaxWaveDataBytes,
                               StreamThreads threads = StreamThreads::Beside);

    // Reads the header from the source (at its start) and, when the source's length is
    // known, decides the data's extent. The refusals of ReadWave, with its messages. The
    // source must outlive Run.
    WaveReadResult Open(CByteSource& source, const std::string& name);

    // Takes frames from memory instead: format.channels 1 or 2, sampleBytes 1 or 2, and
    // frames whose data (frames x channels x sampleBytes) a WAV header can state
    // (WaveDataBytes). The arrays must outlive Run and stay unchanged while it runs.
    void OpenFrames(const WaveFrames& frames);

    // How the blocks are filtered (CascadeKernel.h): the automatic path unless the options
    // name one. Every path gives the same bytes.
    void SetCascadeOptions(const CascadeOptions& options) { m_options = options; }

    // The format read by a successful Open (or given to OpenFrames).
    const WaveFormat& Format() const { return m_format; }

    // Filters the data through stages 0 .. count - 1 of the cascade (its own limit is not
    // used: the clip is the wave's, ClipLimit of its bits, or the limit of the frames) into
    // the sink, header first. Requires a successful Open or OpenFrames; call once. Failures
    // of the sink are "outName: cannot write: reason"; the sink is not committed here.
    WaveStreamResult Run(const CascadeCoefficients& cascade, CByteSink& sink,
                         const std::string& outName);

private:
    WaveStreamResult RunFrames(const CascadeCoefficients& cascade, CByteSink& sink,
                               const std::string& outName);

    std::size_t m_blockFrames;
    std::uint64_t m_maxDataBytes;
    StreamThreads m_threads;
    CascadeOptions m_options;
    CByteSource* m_source = nullptr;
    std::string m_name;
    WaveFormat m_format;
    std::optional<std::uint64_t> m_held; // sample bytes of a source of known length
    std::optional<WaveExtent> m_extent;  // decided by Open for a source of known length
    std::optional<WaveFrames> m_frames;  // given by OpenFrames
};

} // namespace kestrin
