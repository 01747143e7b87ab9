#include "AnalysisState.h"
#include "ByteSink.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"
#include "WaveFilterStream.h"
#include "WaveHeaderEncoder.h"

#include <cstddef>
#include <cstdint>

namespace kestrin {
namespace {

WaveWriteResult Failure(WriteStatus status, const std::string& name, const std::string& why) {
    return {status, FileMessage(name, "cannot write: " + why)};
}

// Everything that can be refused without touching the file system: no wave, a layout the
// 44-byte header cannot describe, no memory for the filtering the writer has to run.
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
    // filtering of this wave yet; the file gets what that repaint would compute, and the
    // state is left as that repaint leaves it (the output pair taken, the cascade of now).
    // The samples themselves are filtered on the stream's road below.
    if (!s.HasCurrentOutput() && !s.FilterWaveForPicture(0)) {
        return Failure(WriteStatus::NothingToWrite, name, "out of memory while filtering");
    }
    return {};
}

} // namespace

WaveWriteResult CAnalysisState::WriteWave(const std::string& path, StreamThreads threads) {
    if (WaveWriteResult prepared = PrepareToWrite(*this, path); !prepared.Ok()) {
        return prepared;
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    if (!opened.sink) {
        return {WriteStatus::CannotOpen, FileMessage(path, "cannot write: " + opened.error)};
    }
    if (WaveWriteResult r = WriteToSink(*opened.sink, path, threads); !r.Ok()) {
        return r; // the sink removes its unfinished file
    }
    if (!opened.sink->Commit()) {
        return Failure(WriteStatus::WriteFailed, path, opened.sink->FailureReason());
    }
    return {};
}

WaveWriteResult CAnalysisState::WriteWave(CByteSink& sink, const std::string& name,
                                          StreamThreads threads) {
    if (WaveWriteResult prepared = PrepareToWrite(*this, name); !prepared.Ok()) {
        return prepared;
    }
    return WriteToSink(sink, name, threads);
}

WaveWriteResult CAnalysisState::WriteToSink(CByteSink& sink, const std::string& name,
                                            StreamThreads threads) {
    const auto frames = static_cast<std::uint64_t>(m_nSampleCount);
    const auto channels = static_cast<std::uint64_t>(m_nChannels);
    const auto width = static_cast<std::uint64_t>(m_nBytesPerSample);
    // The header announces exactly the samples that follow: whole frames. That is the
    // data size as read for every file whose data is a whole number of frames; a partial
    // frame at the end of the input is not written and not announced.
    if (!WaveDataBytes(frames, channels * width)) {
        return Failure(WriteStatus::Unsupported, name, "too much data for a WAV file");
    }

    // The fields as read, copied rather than recomputed; the clip is the one the output was
    // filtered with, whatever the bit depth says now.
    WaveFrames input;
    input.format.channels = m_nChannels;
    input.format.samplesPerSec = m_nSamplesPerSec;
    input.format.avgBytesPerSec = m_nAvgBytesPerSec;
    input.format.blockAlign = m_nBlockAlign;
    input.format.bitsPerSample = m_nBitsPerSample;
    input.sampleBytes = m_nBytesPerSample;
    input.limit = m_outCascade.limit;
    input.left = m_pInL.data();
    input.right = m_pInR.data();
    input.frames = static_cast<std::size_t>(frames);
    CWaveFilterStream stream(CWaveFilterStream::kDefaultBlockFrames, kMaxWaveDataBytes, threads);
    stream.OpenFrames(input);
    stream.SetCascadeOptions(m_cascadeOptions);
    const WaveStreamResult r = stream.Run(m_outCascade, sink, name);
    if (!r.ok || sink.Failed()) {
        return Failure(WriteStatus::WriteFailed, name, sink.FailureReason());
    }
    return {};
}

} // namespace kestrin
