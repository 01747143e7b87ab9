#include "AnalysisState.h"
#include "ByteSink.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"
#include "WaveFrameEncoder.h"
#include "WaveHeaderEncoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

WaveWriteResult Failure(WriteStatus status, const std::string& name, const std::string& why) {
    return {status, FileMessage(name, "cannot write: " + why)};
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

} // namespace

WaveWriteResult CAnalysisState::WriteWave(const std::string& path) {
    if (WaveWriteResult r = PrepareToWrite(*this, path); !r.Ok()) {
        return r;
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    if (!opened.sink) {
        return {WriteStatus::CannotOpen, FileMessage(path, "cannot write: " + opened.error)};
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
    const std::optional<std::uint32_t> dataBytes = WaveDataBytes(frames, channels * width);
    if (!dataBytes) {
        return Failure(WriteStatus::Unsupported, name, "too much data for a WAV file");
    }

    WaveFormat format;
    format.channels = m_nChannels;
    format.samplesPerSec = m_nSamplesPerSec;
    format.avgBytesPerSec = m_nAvgBytesPerSec;
    format.blockAlign = m_nBlockAlign;
    format.bitsPerSample = m_nBitsPerSample;
    const std::string header = EncodeWaveHeader(format, *dataBytes);
    sink.Write(header.data(), header.size());

    // The samples are encoded a block at a time: the bytes WriteInt16 and WriteInt8 would
    // write, without a call into the sink for each.
    constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
    std::vector<unsigned char> block(kBlockBytes);
    // Read through const: the arrays settle what a paint left owed, and stay vouched for,
    // so that the next paint has nothing to filter.
    const double* const left = std::as_const(m_pOutL).data();
    const double* const right = std::as_const(m_pOutR).data();
    const WaveFrameEncoder encoder(static_cast<int>(channels), static_cast<int>(width));
    const std::size_t frameBytes = encoder.FrameBytes();
    const std::size_t framesPerBlock = kBlockBytes / frameBytes;
    for (std::uint64_t f = 0; f < frames && !sink.Failed(); f += framesPerBlock) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(framesPerBlock, frames - f));
        encoder.Encode(left + f, right + f, count, block.data());
        sink.Write(block.data(), count * frameBytes);
    }

    if (sink.Failed()) {
        return Failure(WriteStatus::WriteFailed, name, sink.FailureReason());
    }
    return {};
}

} // namespace kestrin
