#include "FilterPipeline.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <system_error>

namespace kestrin {

CFilterPipeline::CFilterPipeline(const CascadeJob& job, double limit,
                                 const WaveFrameEncoder& encoder, std::size_t blockFrames,
                                 const WaveFrameDecoder* decoder, StreamThreads threads,
                                 const CascadeOptions& options)
    : m_job(job), m_limit(limit), m_encoder(encoder), m_options(options) {
    assert(encoder.channels == job.channels);
    assert(decoder == nullptr || decoder->channels == job.channels);
    // The clip is done by EncodeClamped rather than in the cascade, so that what it clamps
    // can be counted: the same comparisons on the same values give the same bits.
    m_job.limit = std::numeric_limits<double>::infinity();
    if (decoder != nullptr) {
        m_decoder = *decoder;
    }
    const std::size_t part = std::min(blockFrames, kPartFrames);
    for (int c = 0; c < 2; ++c) {
        m_partIn[c].resize(m_decoder ? part : 0);
        m_partOut[c].resize(c < m_job.channels ? part : 0);
    }
    for (Block& b : m_blocks) {
        b.bytes.resize(blockFrames * m_encoder.FrameBytes());
        if (m_decoder) {
            b.raw.resize(blockFrames * m_encoder.FrameBytes());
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
    // Clamping and encoding here too keeps the calling thread to reading and writing, which
    // take about as long as the filtering. A part at a time, the samples between the steps
    // never leave the cache: a whole block's arrays would be written and read again through
    // memory, and handed from one thread's cache to the other's.
    const std::size_t frameBytes = m_encoder.FrameBytes();
    const auto channels = static_cast<std::size_t>(m_job.channels);
    CascadeJob job = m_job;
    job.out[0] = m_partOut[0].data();
    job.out[1] = m_partOut[1].data();
    for (std::size_t at = 0; at < block.n; at += kPartFrames) {
        job.n = std::min(kPartFrames, block.n - at);
        if (m_decoder) {
            m_decoder->Decode(block.raw.data() + at * frameBytes, 0, job.n * channels,
                              m_partIn[0].data(), m_partIn[1].data());
            job.in[0] = m_partIn[0].data();
            job.in[1] = m_partIn[1].data();
        } else {
            job.in[0] = block.in[0] + at;
            job.in[1] = channels == 2 ? block.in[1] + at : nullptr;
        }
        FilterBlock(job, m_state, m_options);
        m_encoder.EncodeClamped(job.out[0], job.out[1], job.n, m_limit, m_stats,
                                block.bytes.data() + at * frameBytes);
    }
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
