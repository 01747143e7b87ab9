#include "AnalysisState.h"
#include "ByteSink.h"
#include "FileMessage.h"
#include "ReplacingFileSink.h"
#include "WaveFrameEncoder.h"
#include "WaveHeaderEncoder.h"
#include "WriteOverlap.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

std::atomic<unsigned> g_forcedCores{0}; // 0: the machine's count
std::atomic<std::uint64_t> g_overlapped{0};

WaveWriteResult Failure(WriteStatus status, const std::string& name, const std::string& why) {
    return {status, FileMessage(name, "cannot write: " + why)};
}

// Whether the samples of a wave this long are filtered beside their writing.
bool OverlapPays(std::size_t frames) {
    return WriterCores() >= 3 && frames >= 2 * OverlapBlockFrames();
}

struct Prepared {
    WaveWriteResult result;
    // No filtering of this wave was there: this write owes the output itself (the
    // one-after-the-other road would have filtered it whole before anything else).
    bool ownDebt = false;
};

// Everything that can be refused without touching the file system: no wave, a layout the
// 44-byte header cannot describe, no filtered output for this wave.
Prepared PrepareToWrite(CAnalysisState& s, const std::string& name) {
    if (s.m_bWaveLoaded != 1) {
        return {Failure(WriteStatus::NothingToWrite, name, "no wave has been read")};
    }
    if ((s.m_nChannels != 1 && s.m_nChannels != 2) ||
        (s.m_nBytesPerSample != 1 && s.m_nBytesPerSample != 2) || s.m_nSampleCount < 0) {
        return {Failure(WriteStatus::Unsupported, name,
                        "only mono or stereo waves of 8-bit or 16-bit samples can be written")};
    }
    // Before the first repaint after a read (or before any coefficient file) there is no
    // filtering of this wave yet; the file gets what that repaint would compute. Where the
    // writing goes beside the filtering, all of it is owed now (the same allocation) and
    // settled block by block as it is written.
    if (!s.HasCurrentOutput()) {
        const bool owe = OverlapPays(static_cast<std::size_t>(s.m_nSampleCount));
        if (!(owe ? s.FilterWaveForPicture(0) : s.FilterWave())) {
            return {Failure(WriteStatus::NothingToWrite, name, "out of memory while filtering")};
        }
        return {{}, owe};
    }
    return {};
}

} // namespace

std::size_t OverlapBlockFrames() {
    return 2 * CascadeTwoThreadFrames();
}

unsigned WriterCores() {
    const unsigned forced = g_forcedCores.load(std::memory_order_relaxed);
    if (forced != 0) {
        return forced;
    }
    static const unsigned machine = std::thread::hardware_concurrency();
    return machine;
}

void ForceWriterCores(std::optional<unsigned> cores) {
    g_forcedCores.store(cores ? std::max(*cores, 1U) : 0U, std::memory_order_relaxed);
}

std::uint64_t OverlappedWrites() {
    return g_overlapped.load(std::memory_order_relaxed);
}

WaveWriteResult CAnalysisState::WriteWave(const std::string& path) {
    const Prepared prepared = PrepareToWrite(*this, path);
    if (!prepared.result.Ok()) {
        return prepared.result;
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    if (!opened.sink) {
        if (prepared.ownDebt) {
            m_ledger.Settle();
        }
        return {WriteStatus::CannotOpen, FileMessage(path, "cannot write: " + opened.error)};
    }
    if (WaveWriteResult r = WriteToSink(*opened.sink, path, prepared.ownDebt); !r.Ok()) {
        return r; // the sink removes its unfinished file
    }
    if (!opened.sink->Commit()) {
        return Failure(WriteStatus::WriteFailed, path, opened.sink->FailureReason());
    }
    return {};
}

WaveWriteResult CAnalysisState::WriteWave(CByteSink& sink, const std::string& name) {
    const Prepared prepared = PrepareToWrite(*this, name);
    if (!prepared.result.Ok()) {
        return prepared.result;
    }
    return WriteToSink(sink, name, prepared.ownDebt);
}

WaveWriteResult CAnalysisState::WriteToSink(CByteSink& sink, const std::string& name,
                                            bool ownDebt) {
    const auto frames = static_cast<std::uint64_t>(m_nSampleCount);
    const auto channels = static_cast<std::uint64_t>(m_nChannels);
    const auto width = static_cast<std::uint64_t>(m_nBytesPerSample);
    // The header announces exactly the samples that follow: whole frames. That is the
    // data size as read for every file whose data is a whole number of frames; a partial
    // frame at the end of the input is not written and not announced.
    const std::optional<std::uint32_t> dataBytes = WaveDataBytes(frames, channels * width);
    if (!dataBytes) {
        if (ownDebt) {
            m_ledger.Settle();
        }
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
    WriteFrames(sink);

    if (sink.Failed()) {
        return Failure(WriteStatus::WriteFailed, name, sink.FailureReason());
    }
    return {};
}

void CAnalysisState::WriteFrames(CByteSink& sink) {
    const auto frames = static_cast<std::size_t>(m_nSampleCount);
    const WaveFrameEncoder encoder(m_nChannels, m_nBytesPerSample);
    // The samples are encoded a block at a time: the bytes WriteInt16 and WriteInt8 would
    // write, without a call into the sink for each.
    constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
    std::vector<unsigned char> block(kBlockBytes);
    const std::size_t frameBytes = encoder.FrameBytes();
    const std::size_t framesPerBlock = kBlockBytes / frameBytes;
    // Raw pointers: what is owed is settled here, below, and the arrays stay vouched for,
    // so that the next paint has nothing to filter.
    const double* const left = m_pOutL.Raw().data();
    const double* const right = m_pOutR.Raw().data();
    const auto writeFrames = [&](std::size_t f, std::size_t count) {
        encoder.Encode(left + f, right + f, count, block.data());
        sink.Write(block.data(), count * frameBytes);
    };

    if (!sink.Failed() && m_ledger.Owing() && m_ledger.SettledFrames() == 0 &&
        OverlapPays(frames)) {
        // The filtering's thread hands over how far it has settled; this one writes up to
        // there and waits for more.
        std::mutex mutex;
        std::condition_variable moved;
        std::size_t settled = 0;
        bool stop = false;
        const std::size_t step = OverlapBlockFrames();
        const auto filter = [&] {
            for (;;) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (stop) {
                        return;
                    }
                }
                m_ledger.SettleBlock(step);
                const std::size_t now = m_ledger.SettledFrames();
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    settled = now;
                }
                moved.notify_one();
                if (now >= frames) {
                    return;
                }
            }
        };
        std::optional<std::thread> worker;
        try {
            worker.emplace(filter);
        } catch (const std::system_error&) {
            // No thread to be had: one after the other below.
        }
        if (worker) {
            const auto finish = [&] {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    stop = true;
                }
                worker->join();
                // Whatever stopped the writing, the output ends settled, as when it was all
                // filtered before the first byte.
                m_ledger.Settle();
            };
            try {
                std::size_t ready = 0;
                for (std::size_t f = 0; f < frames && !sink.Failed(); f += framesPerBlock) {
                    const std::size_t count = std::min(framesPerBlock, frames - f);
                    if (ready < f + count) {
                        std::unique_lock<std::mutex> lock(mutex);
                        moved.wait(lock, [&] { return settled >= f + count; });
                        ready = settled;
                    }
                    writeFrames(f, count);
                }
            } catch (...) {
                finish();
                throw;
            }
            finish();
            g_overlapped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }

    m_ledger.Settle();
    for (std::size_t f = 0; f < frames && !sink.Failed(); f += framesPerBlock) {
        writeFrames(f, std::min(framesPerBlock, frames - f));
    }
}

} // namespace kestrin
