#include "WaveFilterStream.h"

#include "FileMessage.h"
#include "FilterPipeline.h"
#include "WaveFrameDecoder.h"
#include "WaveFrameEncoder.h"
#include "WaveHeaderEncoder.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <limits>
#include <vector>

namespace kestrin {
namespace {

// Reads until n bytes are there or the input ends.
std::size_t ReadFull(CByteSource& source, std::uint8_t* dst, std::size_t n) {
    std::size_t have = 0;
    while (have < n) {
        const std::size_t got = source.Read(dst + have, n - have);
        if (got == 0) {
            break;
        }
        have += got;
    }
    return have;
}

// Where the output bytes go while the header may still be open: straight to the sink once
// the header is out, into a bounded hold before.
class COutput {
public:
    COutput(CByteSink& sink, const WaveFormat& format) : m_sink(sink), m_format(format) {}

    // A header that is final, or (patch = true) one to be patched at the end.
    void Header(const std::string& header, bool patch) {
        m_sink.Write(header.data(), header.size());
        m_headerOut = true;
        m_patch = patch;
    }
    bool HeaderOut() const { return m_headerOut; }

    void Write(const unsigned char* p, std::size_t n) {
        if (m_headerOut) {
            m_sink.Write(p, n);
            return;
        }
        m_hold.append(reinterpret_cast<const char*>(p), n);
        if (m_hold.size() >= CWaveFilterStream::kHoldBytes) {
            // Too long to hold: the length stays unknown for the header.
            Header(EncodeStreamingWaveHeader(m_format), false);
            Release();
        }
    }

    // The wave's length is known: its exact header, before the held bytes or over the
    // placeholder.
    void Finish(std::uint32_t dataBytes) {
        const std::string header = EncodeWaveHeader(m_format, dataBytes);
        if (!m_headerOut) {
            Header(header, false);
            Release();
        } else if (m_patch && !m_sink.Failed()) {
            m_sink.Patch(0, header.data(), header.size());
        }
    }

    // Known before the end (the declared size is sure to stand, or the data has ended and
    // only silence may follow): the exact header now, unless it is out already.
    void Decide(std::uint32_t dataBytes) {
        if (!m_headerOut) {
            Header(EncodeWaveHeader(m_format, dataBytes), false);
            Release();
        }
    }

private:
    void Release() {
        m_sink.Write(m_hold.data(), m_hold.size());
        std::string().swap(m_hold);
    }

    CByteSink& m_sink;
    const WaveFormat& m_format;
    std::string m_hold;
    bool m_headerOut = false;
    bool m_patch = false;
};

} // namespace

CWaveFilterStream::CWaveFilterStream(std::size_t blockFrames, std::uint64_t maxDataBytes,
                                     StreamThreads threads)
    : m_blockFrames(blockFrames), m_maxDataBytes(maxDataBytes), m_threads(threads) {
    assert(blockFrames >= 1);
    assert(maxDataBytes <= kMaxWaveDataBytes);
}

WaveReadResult CWaveFilterStream::Open(CByteSource& source, const std::string& name) {
    errno = 0;
    WaveHeader header = ParseWaveHeader(source, name);
    if (!header.Ok()) {
        return header.refusal;
    }
    m_source = &source;
    m_name = name;
    m_format = header.format;
    m_held = DataBytesHeld(m_format, source, m_maxDataBytes);
    if (m_held) {
        WaveExtent extent = ResolveWaveExtent(m_format, *m_held, name, m_maxDataBytes);
        if (!extent.refusal.Ok()) {
            m_source = nullptr;
            return extent.refusal;
        }
        m_extent = extent;
    }
    return {};
}

void CWaveFilterStream::OpenFrames(const WaveFrames& frames) {
    assert(frames.format.channels == 1 || frames.format.channels == 2);
    assert(frames.sampleBytes == 1 || frames.sampleBytes == 2);
    assert(WaveDataBytes(frames.frames, static_cast<std::uint64_t>(frames.format.channels) *
                                            static_cast<std::uint64_t>(frames.sampleBytes)));
    m_frames = frames;
    m_format = frames.format;
}

namespace {

CascadeJob JobOf(const CascadeCoefficients& cascade, int channels) {
    CascadeJob job;
    static_cast<CascadeCoefficients&>(job) = cascade;
    job.channels = channels;
    return job;
}

} // namespace

WaveStreamResult CWaveFilterStream::RunFrames(const CascadeCoefficients& cascade, CByteSink& sink,
                                              const std::string& outName) {
    const WaveFrames& w = *m_frames;
    const int channels = w.format.channels;
    const WaveFrameEncoder encoder(channels, w.sampleBytes);
    const std::size_t frameBytes = encoder.FrameBytes();
    const std::size_t block = m_blockFrames;
    const std::string header = EncodeWaveHeader(
        w.format, *WaveDataBytes(w.frames, static_cast<std::uint64_t>(frameBytes)));
    sink.Write(header.data(), header.size());

    CFilterPipeline pipeline(JobOf(cascade, channels), w.limit, encoder, block, nullptr, m_threads,
                             m_options);
    std::size_t next = 0; // the first frame not yet submitted
    const auto produce = [&] {
        CFilterPipeline::Block& b = pipeline.Producing();
        b.n = std::min(block, w.frames - next);
        b.in[0] = w.left + next;
        b.in[1] = channels == 2 ? w.right + next : nullptr;
        pipeline.Submit();
        next += b.n;
    };
    if (!sink.Failed() && next < w.frames) {
        produce();
    }
    while (pipeline.Pending()) {
        if (next < w.frames && !sink.Failed()) {
            produce();
        }
        CFilterPipeline::Block& b = pipeline.Ready();
        if (!sink.Failed()) {
            sink.Write(b.bytes.data(), b.n * frameBytes);
        }
        pipeline.Release();
    }
    if (sink.Failed()) {
        return {false, FileMessage(outName, "cannot write: " + sink.FailureReason()), {}};
    }
    WaveStreamResult result;
    result.stats = pipeline.Stats();
    result.stats.frames = w.frames;
    result.overlapped = pipeline.Beside();
    return result;
}

WaveStreamResult CWaveFilterStream::Run(const CascadeCoefficients& cascade, CByteSink& sink,
                                        const std::string& outName) {
    if (m_frames) {
        return RunFrames(cascade, sink, outName);
    }
    assert(m_source != nullptr && "Run needs a successful Open");
    CByteSource& source = *m_source;
    const WaveFormat& f = m_format;
    const WaveFrameDecoder decoder(f);
    const WaveFrameEncoder encoder(f);
    const std::size_t frameBytes = f.FrameBytes();
    const int channels = f.channels;
    const std::size_t block = m_blockFrames;

    // The bytes are read straight into a block's input and decoded where it is filtered.
    CFilterPipeline pipeline(JobOf(cascade, channels), ClipLimit(f.bitsPerSample), encoder, block,
                             &decoder, m_threads, m_options);

    COutput out(sink, f);
    if (m_extent) {
        out.Header(EncodeWaveHeader(
                       f, *WaveDataBytes(static_cast<std::uint64_t>(m_extent->frames), frameBytes)),
                   false);
    } else if (sink.CanPatch()) {
        out.Header(EncodeStreamingWaveHeader(f), true);
    }

    // The blocks leave the pipeline in order; each is written after the judgement of the
    // sizes that was made when it was read (its mark), as if read, judged and written one
    // after the other.
    std::uint64_t framesOut = 0;
    const auto consume = [&] {
        CFilterPipeline::Block& b = pipeline.Ready();
        if (!sink.Failed()) {
            if (b.mark && !out.HeaderOut()) {
                // At most the declared size: it fits its 32 bits.
                out.Decide(
                    static_cast<std::uint32_t>(f.declaredDataSize / frameBytes * frameBytes));
            }
            out.Write(b.bytes.data(), b.n * frameBytes);
            framesOut += b.n;
        }
        pipeline.Release();
    };

    const std::uint64_t toRead = m_held ? *m_held : DataBytesToRead(f, m_maxDataBytes);
    std::uint64_t read = 0;
    std::size_t partial = 0; // bytes of a frame the data ends inside
    std::uint8_t partialBytes[4] = {};
    int readErrno = 0;
    bool readFailed = false;
    std::uint64_t submittedFrames = 0;
    errno = 0;
    while (read < toRead && !sink.Failed()) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(toRead - read, std::uint64_t{block} * frameBytes));
        CFilterPipeline::Block& b = pipeline.Producing();
        const std::size_t got = ReadFull(source, b.raw.data(), want);
        if (source.Failed()) {
            readErrno = errno;
            readFailed = true;
            break;
        }
        read += got;
        // Judged now, applied when this block is written: once the declared size is sure
        // to stand, more data cannot change the length. What counts is the data that came
        // with the hold's first MiB of output, whatever the block size.
        const bool stands = DeclaredSizeStands(
            f, std::min<std::uint64_t>(read, CWaveFilterStream::kHoldBytes), m_maxDataBytes);
        const std::size_t frames = got / frameBytes;
        // Only the last block can end inside a frame: the data's end, or the input's.
        partial = got % frameBytes;
        std::copy_n(b.raw.data() + frames * frameBytes, partial, partialBytes);
        b.n = frames;
        b.mark = stands;
        pipeline.Submit();
        submittedFrames += frames;
        // The block before this one is written while this one is filtered.
        if (pipeline.InFlight() > 1) {
            consume();
        }
        if (got < want) {
            break;
        }
    }
    if (readFailed || sink.Failed()) {
        while (pipeline.Pending()) {
            pipeline.Ready();
            pipeline.Release();
        }
        if (sink.Failed()) {
            return {false, FileMessage(outName, "cannot write: " + sink.FailureReason()), {}};
        }
        return {false, WaveReadFailure(m_name, readErrno).message, {}};
    }
    const WaveExtent extent =
        m_extent ? *m_extent : ResolveWaveExtent(f, read, m_name, m_maxDataBytes);
    if (!extent.refusal.Ok()) {
        while (pipeline.Pending()) {
            pipeline.Ready();
            pipeline.Release();
        }
        return {false, extent.refusal.message, {}};
    }

    // The frames the data lacks: a partial frame's whole samples, then silence, filtered on.
    // Where the input ended within the hold, the last block's judgement above has sent the
    // exact header already, so the silence cannot fill the hold first.
    // Silence is given as the bytes that decode to +0.0 (an unsigned 8-bit sample's centre),
    // and the partial frame as its whole samples' bytes over it.
    const auto total = static_cast<std::uint64_t>(extent.frames);
    if (submittedFrames < total) {
        const auto bytesPerSample = static_cast<std::size_t>(f.BytesPerSample());
        const std::uint8_t silence = bytesPerSample == 1 ? 0x80 : 0x00;
        bool first = true;
        while (submittedFrames < total && !sink.Failed()) {
            CFilterPipeline::Block& b = pipeline.Producing();
            const std::size_t n = first ? 1
                                        : static_cast<std::size_t>(std::min<std::uint64_t>(
                                              total - submittedFrames, block));
            std::fill_n(b.raw.begin(), n * frameBytes, silence);
            if (first) {
                std::copy_n(partialBytes, partial / bytesPerSample * bytesPerSample, b.raw.begin());
                first = false;
            }
            b.n = n;
            b.mark = false;
            pipeline.Submit();
            submittedFrames += n;
            if (pipeline.InFlight() > 1) {
                consume();
            }
        }
    }
    while (pipeline.Pending()) {
        consume();
    }
    assert(framesOut == total || sink.Failed());
    out.Finish(static_cast<std::uint32_t>(total * frameBytes));
    if (sink.Failed()) {
        return {false, FileMessage(outName, "cannot write: " + sink.FailureReason()), {}};
    }
    WaveStreamResult result;
    result.stats = pipeline.Stats();
    result.stats.frames = total;
    result.overlapped = pipeline.Beside();
    return result;
}

} // namespace kestrin
