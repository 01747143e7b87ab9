#include "WaveFilterStream.h"

#include "FileMessage.h"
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

CWaveFilterStream::CWaveFilterStream(std::size_t blockFrames, std::uint64_t maxDataBytes)
    : m_blockFrames(blockFrames), m_maxDataBytes(maxDataBytes) {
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

WaveStreamResult CWaveFilterStream::Run(const CascadeCoefficients& cascade, CByteSink& sink,
                                        const std::string& outName) {
    assert(m_source != nullptr && "Run needs a successful Open");
    CByteSource& source = *m_source;
    const WaveFormat& f = m_format;
    const WaveFrameDecoder decoder(f);
    const WaveFrameEncoder encoder(f);
    const std::size_t frameBytes = f.FrameBytes();
    const int channels = f.channels;
    const double limit = ClipLimit(f.bitsPerSample);
    const std::size_t block = m_blockFrames;

    std::vector<std::uint8_t> in(block * frameBytes);
    std::vector<double> inL(block);
    std::vector<double> inR(block);
    std::vector<double> outL(block);
    std::vector<double> outR(block);
    std::vector<unsigned char> bytes(block * frameBytes);

    // The clip is done here rather than in the cascade, so that what it clamps can be
    // counted: the same comparisons on the same values give the same bits.
    CascadeJob job;
    static_cast<CascadeCoefficients&>(job) = cascade;
    job.limit = std::numeric_limits<double>::infinity();
    job.channels = channels;
    job.in[0] = inL.data();
    job.in[1] = inR.data();
    job.out[0] = outL.data();
    job.out[1] = outR.data();
    CascadeState state;

    WaveStreamResult result;
    COutput out(sink, f);
    if (m_extent) {
        out.Header(EncodeWaveHeader(
                       f, *WaveDataBytes(static_cast<std::uint64_t>(m_extent->frames), frameBytes)),
                   false);
    } else if (sink.CanPatch()) {
        out.Header(EncodeStreamingWaveHeader(f), true);
    }

    std::uint64_t framesOut = 0;
    const auto emit = [&](std::size_t n) {
        job.n = n;
        FilterBlock(job, state);
        ClampAndCount(outL.data(), n, limit, result.stats);
        if (channels == 2) {
            ClampAndCount(outR.data(), n, limit, result.stats);
        }
        encoder.Encode(outL.data(), outR.data(), n, bytes.data());
        out.Write(bytes.data(), n * frameBytes);
        framesOut += n;
    };

    const std::uint64_t toRead = m_held ? *m_held : DataBytesToRead(f, m_maxDataBytes);
    std::uint64_t read = 0;
    std::size_t partial = 0; // bytes of a frame the data ends inside
    std::size_t partialAt = 0;
    int readErrno = 0;
    errno = 0;
    while (read < toRead && !sink.Failed()) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(toRead - read, in.size()));
        const std::size_t got = ReadFull(source, in.data(), want);
        if (source.Failed()) {
            readErrno = errno;
            break;
        }
        read += got;
        // Judged before this block goes into the hold, which it may fill: once the declared
        // size is sure to stand, more data cannot change the length. What counts is the
        // data that came with the hold's first MiB of output, whatever the block size.
        if (!out.HeaderOut() &&
            DeclaredSizeStands(f, std::min<std::uint64_t>(read, CWaveFilterStream::kHoldBytes),
                               m_maxDataBytes)) {
            out.Decide(f.declaredDataSize / frameBytes * frameBytes);
        }
        const std::size_t frames = got / frameBytes;
        decoder.Decode(in.data(), 0, frames * channels, inL.data(), inR.data());
        emit(frames);
        // Only the last block can end inside a frame: the data's end, or the input's.
        partial = got % frameBytes;
        partialAt = frames * frameBytes;
        if (got < want) {
            break;
        }
    }
    if (sink.Failed()) {
        return {false, FileMessage(outName, "cannot write: " + sink.FailureReason()), {}};
    }
    if (source.Failed()) {
        return {false, WaveReadFailure(m_name, readErrno).message, {}};
    }
    const WaveExtent extent =
        m_extent ? *m_extent : ResolveWaveExtent(f, read, m_name, m_maxDataBytes);
    if (!extent.refusal.Ok()) {
        return {false, extent.refusal.message, {}};
    }

    // The frames the data lacks: a partial frame's whole samples, then silence, filtered on.
    // Where the input ended within the hold, the last block's judgement above has sent the
    // exact header already, so the silence cannot fill the hold first.
    const auto total = static_cast<std::uint64_t>(extent.frames);
    if (framesOut < total) {
        std::fill(inL.begin(), inL.end(), 0.0);
        std::fill(inR.begin(), inR.end(), 0.0);
        decoder.Decode(in.data() + partialAt, 0,
                       partial / static_cast<std::size_t>(f.BytesPerSample()), inL.data(),
                       inR.data());
        emit(1);
        inL[0] = 0.0;
        while (framesOut < total && !sink.Failed()) {
            emit(static_cast<std::size_t>(std::min<std::uint64_t>(total - framesOut, block)));
        }
    }
    assert(framesOut == total || sink.Failed());
    out.Finish(static_cast<std::uint32_t>(total * frameBytes));
    if (sink.Failed()) {
        return {false, FileMessage(outName, "cannot write: " + sink.FailureReason()), {}};
    }
    result.stats.frames = total;
    return result;
}

} // namespace kestrin
