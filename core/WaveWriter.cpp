#include "AnalysisState.h"
#include "ByteSink.h"
#include "ReplacingFileSink.h"
#include "WaveIo.h"

#include <cmath>
#include <cstdint>

namespace kestrin {
namespace {

WaveWriteResult Failure(WriteStatus status, const std::string& name, const std::string& why) {
    return {status, "cannot write wave file '" + name + "': " + why};
}

// Everything that can be refused without touching the file system: no wave, a layout the
// 44-byte header cannot describe, no filtered output for this wave.
WaveWriteResult PrepareToWrite(CAnalysisState& s, const std::string& name) {
    if (s.m_bWaveLoaded != 1) {
        return Failure(WriteStatus::NothingToWrite, name, "no wave has been read");
    }
    if ((s.m_nChannels != 1 && s.m_nChannels != 2) ||
        (s.m_nBytesPerSample != 1 && s.m_nBytesPerSample != 2) || s.m_nSampleCount < 0) {
        return Failure(WriteStatus::Unsupported, name,
                       "only mono or stereo waves of 8-bit or 16-bit samples can be written");
    }
    // Before the first repaint after a read (or before any coefficient file) there is no
    // filtering of this wave yet; the file gets what that repaint would compute.
    if (!s.HasCurrentOutput() && !s.FilterWave()) {
        return Failure(WriteStatus::NothingToWrite, name, "out of memory while filtering");
    }
    return {};
}

// The integer written for an output value: truncated toward zero. NaN has none and is
// written as silence; values beyond the 32-bit range (never left by the filter's clip)
// stop at its ends rather than being undefined.
std::int32_t SampleValue(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

WaveWriteResult CAnalysisState::WriteWave(const std::string& path) {
    if (WaveWriteResult r = PrepareToWrite(*this, path); !r.Ok()) {
        return r;
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    if (!opened.sink) {
        return {WriteStatus::CannotOpen,
                "cannot open wave file '" + path + "' for writing: " + opened.error};
    }
    if (WaveWriteResult r = WriteWave(*opened.sink, path); !r.Ok()) {
        return r; // the sink removes its unfinished file
    }
    if (!opened.sink->Commit()) {
        return Failure(WriteStatus::WriteFailed, path, opened.sink->FailureReason());
    }
    return {};
}

WaveWriteResult CAnalysisState::WriteWave(CByteSink& sink, const std::string& name) {
    if (WaveWriteResult r = PrepareToWrite(*this, name); !r.Ok()) {
        return r;
    }
    const auto frames = static_cast<std::uint64_t>(m_nSampleCount);
    const auto channels = static_cast<std::uint64_t>(m_nChannels);
    const auto width = static_cast<std::uint64_t>(m_nBytesPerSample);
    // The header announces exactly the samples that follow: whole frames. That is the
    // data size as read for every file whose data is a whole number of frames; a partial
    // frame at the end of the input is not written and not announced.
    const std::uint64_t dataBytes = frames * channels * width;
    if (36 + dataBytes > UINT32_MAX) {
        return Failure(WriteStatus::Unsupported, name, "too much data for a WAV file");
    }

    sink.Write("RIFF", 4);
    WriteInt32(static_cast<std::int32_t>(36 + dataBytes), sink);
    sink.Write("WAVEfmt ", 8);
    WriteInt32(16, sink);
    WriteInt16(1, sink);
    WriteInt16(m_nChannels, sink);
    WriteInt32(m_nSamplesPerSec, sink);
    WriteInt32(m_nAvgBytesPerSec, sink);
    WriteInt16(m_nBlockAlign, sink);
    WriteInt16(m_nBitsPerSample, sink);
    sink.Write("data", 4);
    WriteInt32(static_cast<std::int32_t>(dataBytes), sink);

    // The samples are encoded a block at a time: the bytes WriteInt16 and WriteInt8 would
    // write, without a call into the sink for each.
    unsigned char block[1 << 14];
    std::size_t used = 0;
    const double* const outs[2] = {m_pOutL.data(), m_pOutR.data()};
    const std::uint64_t count = frames * channels;
    for (std::uint64_t j = 0; j < count; ++j) {
        const double v = channels == 1 ? outs[0][j] : outs[j % 2][j / 2];
        const auto bits = static_cast<std::uint32_t>(SampleValue(v));
        if (width == 2) {
            block[used++] = static_cast<unsigned char>(bits);
            block[used++] = static_cast<unsigned char>(bits >> 8);
        } else {
            block[used++] = static_cast<unsigned char>(bits + 128u);
        }
        if (used + 2 > sizeof block) {
            sink.Write(block, used);
            used = 0;
        }
    }
    sink.Write(block, used);

    if (sink.Failed()) {
        return Failure(WriteStatus::WriteFailed, name, sink.FailureReason());
    }
    return {};
}

} // namespace kestrin
