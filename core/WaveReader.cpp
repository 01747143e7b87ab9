#include "AnalysisState.h"
#include "ByteSource.h"
#include "FileMessage.h"
#include "WaveFrameDecoder.h"
#include "WaveHeader.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

// Reads up to want bytes of sample data into bytes. Memory grows with what the source
// really delivers, never with a size the header merely claims.
bool ReadDataBytes(CByteSource& source, std::uint64_t want, std::vector<std::uint8_t>& bytes) {
    std::uint64_t cap = want;
    if (const auto size = source.Size()) {
        const std::uint64_t left = *size > source.Position() ? *size - source.Position() : 0;
        cap = std::min(cap, left);
    } else {
        cap = std::min<std::uint64_t>(cap, std::uint64_t{1} << 16);
    }
    std::size_t have = 0;
    try {
        bytes.resize(static_cast<std::size_t>(cap));
        while (have < want) {
            if (have == bytes.size()) {
                if (source.Size()) {
                    break; // the file ends here, as its size said
                }
                bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, 2 * have)));
            }
            const std::size_t got = source.Read(bytes.data() + have, bytes.size() - have);
            have += got;
            if (got == 0) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes.resize(have);
    return true;
}

} // namespace

WaveReadResult CAnalysisState::ReadWave(const std::string& path) {
    errno = 0;
    auto file = CFileByteSource::Open(path);
    if (!file) {
        const int err = errno;
        return {WaveStatus::CannotOpen, CannotOpenMessage(path, err)};
    }
    return ReadWave(*file, path);
}

WaveReadResult CAnalysisState::ReadWave(CByteSource& source, const std::string& name) {
    errno = 0;
    const WaveHeader header = ParseWaveHeader(source, name);
    if (!header.Ok()) {
        return header.refusal;
    }
    const WaveFormat& fmt = header.format;
    const auto bytesPerSample = static_cast<std::int16_t>(fmt.BytesPerSample());

    // How much data the file holds is known from its size when it has one; then the
    // arrays are taken first and the data is decoded into them a block at a time. A source
    // of unknown length (a pipe) is read whole first, as its length decides the frame count.
    const std::optional<std::uint64_t> sized = DataBytesHeld(fmt, source);
    std::vector<std::uint8_t> bytes;
    std::uint64_t held = 0;
    if (sized) {
        held = *sized;
    } else {
        if (!ReadDataBytes(source, DataBytesToRead(fmt), bytes)) {
            return {WaveStatus::OutOfMemory, FileMessage(name, "out of memory")};
        }
        if (source.Failed()) {
            return WaveReadFailure(name, errno);
        }
        held = bytes.size();
    }
    const WaveExtent extent = ResolveWaveExtent(fmt, held, name);
    if (!extent.refusal.Ok()) {
        return extent.refusal;
    }
    const std::int32_t dataSize = extent.dataSize;
    const std::int32_t frames = extent.frames;

    CSampleArray left;
    CSampleArray right;
    if (!left.Allocate(static_cast<std::size_t>(frames)) ||
        !right.Allocate(static_cast<std::size_t>(frames))) {
        return {WaveStatus::OutOfMemory,
                FileMessage(name, "out of memory for " + std::to_string(frames) + " frames")};
    }

    // The wave view's summary of each channel is built beside the decoding, block by block
    // while the bytes are in the cache, so that the first picture of the wave need not walk
    // the arrays again. Without room for it the read goes on: the view builds its own.
    std::vector<CWaveSummary> summaries;
    try {
        summaries.resize(m_bSummariseReads ? static_cast<std::size_t>(fmt.channels) : 0);
        for (CWaveSummary& s : summaries) {
            s.Reserve(static_cast<std::size_t>(frames));
        }
    } catch (const std::bad_alloc&) {
        summaries = {};
    }

    // A file cut short fills what it holds; a partial sample at its end is not taken.
    const WaveFrameDecoder decoder(fmt);
    const std::size_t wanted =
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(fmt.channels);
    if (sized) {
        decoder.Read(source, held, wanted, left.data(), right.data(), summaries);
        if (source.Failed()) {
            return WaveReadFailure(name, errno);
        }
    } else {
        const std::size_t present =
            std::min(wanted, bytes.size() / static_cast<std::size_t>(bytesPerSample));
        decoder.Decode(bytes.data(), 0, present, left.data(), right.data());
        CWaveSummary::AppendPcm(summaries, bytes.data(),
                                present / static_cast<std::size_t>(fmt.channels), bytesPerSample);
    }
    // What the decoding did not summarise (the silence of a file cut short, a frame cut in
    // two) from the arrays themselves.
    const double* arrays[2] = {left.data(), right.data()};
    for (std::size_t c = 0; c < summaries.size() && c < 2; ++c) {
        CWaveSummary& s = summaries[c];
        const std::size_t from = s.Frames();
        s.Append(
            std::span<const double>(arrays[c] + from, static_cast<std::size_t>(frames) - from));
    }

    // Everything is known to be good: the state takes the new wave whole.
    m_nChannels = fmt.channels;
    m_nSamplesPerSec = fmt.samplesPerSec;
    m_fs = static_cast<double>(m_nSamplesPerSec);
    m_fMax = m_fs / 2.0;
    m_nAvgBytesPerSec = fmt.avgBytesPerSec;
    m_nBlockAlign = fmt.blockAlign;
    m_nBitsPerSample = fmt.bitsPerSample;
    m_nWaveAmp = m_nBitsPerSample == 16 ? 10000 : 100;
    m_nWaveStartPct = 0;
    m_nDataSize = dataSize;
    m_nBytesPerSample = bytesPerSample;
    m_nSampleCount = frames;
    ReplaceInput(std::move(left), std::move(right));
    m_inputSummaries = std::move(summaries);
    m_bWaveLoaded = 1;
    return {};
}

bool CAnalysisState::AllocInput() {
    assert(m_nSampleCount >= 0);
    if (m_nSampleCount < 0) {
        return false;
    }
    CSampleArray left;
    CSampleArray right;
    const auto n = static_cast<std::size_t>(m_nSampleCount);
    if (!left.Allocate(n) || !right.Allocate(n)) {
        return false;
    }
    ReplaceInput(std::move(left), std::move(right));
    return true;
}

void CAnalysisState::ReplaceInput(CSampleArray&& left, CSampleArray&& right) {
    // Between a read and the next repaint the output is still the previous wave's, whole
    // for whoever reads it: this is the last moment its input is there to finish it from.
    CompleteOutput();
    m_pInL = std::move(left);
    m_pInR = std::move(right);
    m_inputSummaries.clear();
    m_bInAlloc = 1;
    ++m_nWaveSerial;
}

} // namespace kestrin
