#include "FilterPipeline.h"

#include <cassert>
#include <limits>
#include <system_error>

namespace kestrin {

CFilterPipeline::CFilterPipeline(const CascadeJob& job, double limit,
                                 const WaveFrameEncoder& encoder, std::size_t blockFrames,
                                 bool decodeRoom, StreamThreads threads,
                                 const CascadeOptions& options)
    : m_job(job), m_limit(limit), m_encoder(encoder), m_options(options) {
    assert(encoder.channels == job.channels);
    // The clip is done by ClampAndCount rather than in the cascade, so that what it clamps
    // can be counted: the same comparisons on the same values give the same bits.
    m_job.limit = std::numeric_limits<double>::infinity();
    for (Block& b : m_blocks) {
        b.outL.resize(blockFrames);
        b.bytes.resize(blockFrames * m_encoder.FrameBytes());
        if (m_job.channels == 2) {
            b.outR.resize(blockFrames);
        }
        if (decodeRoom) {
            b.decodeL.resize(blockFrames);
            b.decodeR.resize(blockFrames);
        }
    }
    if (threads == StreamThreads::One || blockFrames < kBesideFrames ||
        std::thread::hardware_concurrency() < 2) {
        return;
    }
    try {
        m_worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: every block is filtered where it is submitted.
    }
}

CFilterPipeline::~CFilterPipeline() {
    if (m_worker.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_moved.notify_all();
        m_worker.join();
    }
}

void CFilterPipeline::Filter(Block& block) {
    CascadeJob job = m_job;
    job.n = block.n;
    job.in[0] = block.in[0];
    job.in[1] = block.in[1];
    job.out[0] = block.outL.data();
    job.out[1] = block.outR.data();
    FilterBlock(job, m_state, m_options);
    // Clamping and encoding here too keeps the calling thread to reading and writing, which
    // take about as long as the filtering; in one pass, as three over the block's samples
    // would cost more than half the filtering.
    m_encoder.EncodeClamped(block.outL.data(), block.outR.data(), block.n, m_limit, m_stats,
                            block.bytes.data());
}

void CFilterPipeline::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_moved.wait(lock, [this] { return m_stop || m_filtered < m_submitted; });
        if (m_filtered == m_submitted) {
            return; // stopped, nothing left
        }
        Block& block = m_blocks[m_filtered % kSlots];
        lock.unlock();
        Filter(block);
        lock.lock();
        ++m_filtered;
        m_moved.notify_all();
    }
}

CFilterPipeline::Block& CFilterPipeline::Producing() {
    assert(m_submitted - m_released < kSlots);
    return m_blocks[m_submitted % kSlots];
}

void CFilterPipeline::Submit() {
    if (!m_worker.joinable()) {
        Filter(m_blocks[m_submitted % kSlots]);
        ++m_submitted;
        ++m_filtered;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_submitted;
    }
    m_moved.notify_all();
}

CFilterPipeline::Block& CFilterPipeline::Ready() {
    assert(Pending());
    if (m_worker.joinable()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_moved.wait(lock, [this] { return m_filtered > m_released; });
    }
    return m_blocks[m_released % kSlots];
}

void CFilterPipeline::Release() {
    assert(Pending());
    ++m_released;
}

} // namespace kestrin
