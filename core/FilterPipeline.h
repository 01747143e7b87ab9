#pragma once
// The filtering of a wave in blocks, beside whatever the caller does with them: the caller
// fills a block's input, submits it, and later takes the blocks back in the same order,
// filtered through the cascade (recursion state carried from block to block, FilterBlock),
// then clamped as the output's clip does, counting what it changed, and encoded into sample
// bytes in one pass (WaveFrameEncoder::EncodeClamped), ready to be written. The input is
// either samples the caller points at or, given a decoder, the block's sample bytes as the
// file holds them, decoded here.
//
// A block is worked through a part of kPartFrames frames at a time (decoded, filtered,
// clamped and encoded while the part's samples stay in the cache), so that only bytes pass
// between the threads and the samples in between take a few arrays of one part.
//
// With a worker thread, block k + 1 is filtered while the caller writes block k and reads
// block k + 2: the blocks go round kSlots slots, so that the caller can hold one block it is
// producing and one it is consuming while the worker has the next. Without one
// (StreamThreads::One, blocks shorter than kBesideFrames, a single hardware thread, or a
// thread that cannot be started) a submitted block is filtered on the spot. The results are
// the same bits either way: the same calls on the same blocks in the same order.
//
// Use from one thread: Producing, Submit, Ready, Release, in the order
//   Producing/Submit of block b+1 ... Ready/Release of block b,
// with never more than kSlots blocks submitted and not released.

#include "CascadeKernel.h"
#include "ClipStatistics.h"
#include "WaveFilterStream.h"
#include "WaveFrameDecoder.h"
#include "WaveFrameEncoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrin {

class CFilterPipeline {
public:
    static constexpr int kSlots = 3;
    // Blocks shorter than this are filtered on the calling thread whatever was asked: the
    // hand-over to the worker would cost more than the filtering it moves.
    static constexpr std::size_t kBesideFrames = 1024;
    static constexpr std::size_t kPartFrames = 4096;

    struct Block {
        // The input without a decoder: the caller points these at its own samples.
        const double* in[2] = {nullptr, nullptr};
        std::size_t n = 0;
        // The input with a decoder: n frames of sample bytes (room for blockFrames of them).
        std::vector<std::uint8_t> raw;
        // The block's frames as sample bytes, n x the encoder's frame bytes of them.
        std::vector<unsigned char> bytes;
        // Whatever else the caller keeps with the block (the stream: a judgement of sizes).
        bool mark = false;
    };

    // job: the cascade and the channel count (its in, out, n and limit are not used);
    // limit: the clip; encoder: the samples' bytes, of job.channels channels; blockFrames:
    // the most frames of a block; decoder: null when the caller points the blocks at
    // samples, or how the bytes it puts into their raw input are decoded (job.channels
    // channels).
    CFilterPipeline(const CascadeJob& job, double limit, const WaveFrameEncoder& encoder,
                    std::size_t blockFrames, const WaveFrameDecoder* decoder, StreamThreads threads,
                    const CascadeOptions& options);
    ~CFilterPipeline();
    CFilterPipeline(const CFilterPipeline&) = delete;
    CFilterPipeline& operator=(const CFilterPipeline&) = delete;

    // The slot to fill next.
    Block& Producing();
    // Hands the block from Producing over to the filtering.
    void Submit();
    // True while a submitted block has not been released.
    bool Pending() const { return m_released < m_submitted; }
    // Blocks submitted and not yet released.
    std::uint64_t InFlight() const { return m_submitted - m_released; }
    // The oldest submitted block, once filtered. Requires Pending().
    Block& Ready();
    // Its slot may be filled again.
    void Release();

    // Whether a worker thread filters.
    bool Beside() const { return m_worker.joinable(); }
    // What the clamping counted over the blocks filtered so far (frames not counted).
    // Requires that nothing submitted is still being filtered (after Ready of the last).
    const ClipStatistics& Stats() const { return m_stats; }

private:
    void Filter(Block& block);
    void Work();

    CascadeJob m_job;
    double m_limit;
    WaveFrameEncoder m_encoder;
    std::optional<WaveFrameDecoder> m_decoder;
    CascadeOptions m_options;
    CascadeState m_state;
    ClipStatistics m_stats;
    Block m_blocks[kSlots];
    // One part's decoded input and filtered output, the filtering thread's own.
    std::vector<double> m_partIn[2];
    std::vector<double> m_partOut[2];
    // Counts of blocks: submitted by the caller, filtered, released by the caller. The
    // worker reads m_submitted and writes m_filtered under the mutex.
    std::uint64_t m_submitted = 0;
    std::uint64_t m_filtered = 0;
    std::uint64_t m_released = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::thread m_worker;
};

} // namespace kestrin
