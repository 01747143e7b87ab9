/*
 * Hands out interleaved float frames from one of two waves and remembers where each came from.
 * SetWaves must accept a pair before Start can succeed; after that, Fill reads the wave of m_side
 * from m_position, and a loop, switch or stop made in between takes effect in the next Fill. Fill
 * also logs each contiguous piece as a Run, which FrameAt searches to turn a count of frames back
 * into a side and a frame.
 */
#include "PlaybackController.h"

#include <algorithm>
#include <utility>

namespace kestrin {

std::string CPlaybackController::SetWaves(SoundWave input, SoundWave output) {
    const std::lock_guard lock(m_mutex);
    // Reset before the checks, so that a refused pair also ends the old playing; m_side alone
    // keeps its value.
    m_playing = false;
    m_ended = false;
    m_hasWaves = false;
    m_loop.reset();
    m_runs.clear();
    m_handed = 0;
    m_position = 0;
    if (input.Empty() || output.Empty()) {
        return "there is no wave to play";
    }
    if (input.samplesPerSec <= 0 || output.samplesPerSec <= 0) {
        return "the wave has no sampling rate";
    }
    if (input.samplesPerSec != output.samplesPerSec) {
        return "the input and the output have different sampling rates";
    }
    if (input.ChannelCount() != output.ChannelCount()) {
        return "the input and the output have different channel counts";
    }
    m_input = std::move(input);
    m_output = std::move(output);
    m_hasWaves = true;
    return {};
}

bool CPlaybackController::HasWaves() const {
    const std::lock_guard lock(m_mutex);
    return m_hasWaves;
}

int CPlaybackController::Rate() const {
    const std::lock_guard lock(m_mutex);
    return m_hasWaves ? m_input.samplesPerSec : 0;
}

int CPlaybackController::Channels() const {
    const std::lock_guard lock(m_mutex);
    return m_hasWaves ? m_input.ChannelCount() : 0;
}

std::size_t CPlaybackController::Frames(PlaySide side) const {
    const std::lock_guard lock(m_mutex);
    return FramesLocked(side);
}

const SoundWave& CPlaybackController::WaveOf(PlaySide side) const {
    return side == PlaySide::Input ? m_input : m_output;
}

// The caller must already hold m_mutex: it is not recursive, so calling the public Frames from a
// locked method would lock it twice.
std::size_t CPlaybackController::FramesLocked(PlaySide side) const {
    return m_hasWaves ? WaveOf(side).Frames() : 0;
}

void CPlaybackController::KeepInLoop() {
    // With the loop [100, 200), positions 99 and 200 go to 100, while 199 stays.
    if (m_loop && (m_position < m_loop->begin || m_position >= m_loop->end)) {
        m_position = m_loop->begin;
    }
}

bool CPlaybackController::Start(PlaySide side, std::size_t frame) {
    const std::lock_guard lock(m_mutex);
    // Checked before KeepInLoop, so a frame past the wave's end is refused even when a loop would
    // have moved it inside.
    if (!m_hasWaves || frame >= FramesLocked(side)) {
        return false;
    }
    m_side = side;
    m_position = frame;
    KeepInLoop();
    m_playing = true;
    m_ended = false;
    // The count and the runs restart together, since each run stores its place in this count.
    m_handed = 0;
    m_runs.clear();
    return true;
}

void CPlaybackController::Stop() {
    const std::lock_guard lock(m_mutex);
    // Position and runs stay, so FrameAt still answers after a stop.
    m_playing = false;
}

void CPlaybackController::Switch() {
    const std::lock_guard lock(m_mutex);
    m_side = m_side == PlaySide::Input ? PlaySide::Output : PlaySide::Input;
}

void CPlaybackController::Select(PlaySide side) {
    const std::lock_guard lock(m_mutex);
    m_side = side;
}

void CPlaybackController::SetLoop(std::optional<PlayRange> range) {
    const std::lock_guard lock(m_mutex);
    m_loop.reset();
    if (!range || !m_hasWaves) {
        return;
    }
    // Both waves must hold the whole range, whichever of them plays when it wraps.
    const std::size_t frames =
        std::min(FramesLocked(PlaySide::Input), FramesLocked(PlaySide::Output));
    // With waves of 1000 and 800 frames, [700, 900) becomes [700, 800), and [800, 900) clears the
    // loop.
    range->end = std::min(range->end, frames);
    if (range->begin >= range->end) {
        return;
    }
    m_loop = range;
}

std::optional<PlayRange> CPlaybackController::Loop() const {
    const std::lock_guard lock(m_mutex);
    return m_loop;
}

PlaySide CPlaybackController::Side() const {
    const std::lock_guard lock(m_mutex);
    return m_side;
}

bool CPlaybackController::Playing() const {
    const std::lock_guard lock(m_mutex);
    return m_playing;
}

bool CPlaybackController::Ended() const {
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

std::size_t CPlaybackController::Position() const {
    const std::lock_guard lock(m_mutex);
    return m_position;
}

std::uint64_t CPlaybackController::Handed() const {
    const std::lock_guard lock(m_mutex);
    return m_handed;
}

std::size_t CPlaybackController::Fill(float* out, std::size_t frames) {
    const std::lock_guard lock(m_mutex);
    std::size_t written = 0;
    // One pass per contiguous piece. With the loop [100, 200), position 180 and 50 frames wanted,
    // the first pass copies 20 frames from 180 and the second 30 from 100, leaving the position at
    // 130.
    while (m_playing && written < frames) {
        // A loop set (or a switch made) since the last pull takes effect here, between two
        // frames already handed out.
        KeepInLoop();
        const SoundWave& wave = WaveOf(m_side);
        // The loop's end needs no check against this wave: SetLoop cut it to the shorter one, and
        // SetWaves drops the loop with the old waves.
        const std::size_t limit = m_loop ? m_loop->end : wave.Frames();
        if (m_position >= limit) {
            // Only without a loop: KeepInLoop moved any position at its end to its begin.
            m_playing = false;
            m_ended = true;
            break;
        }
        const std::size_t n = std::min(frames - written, limit - m_position);
        const std::size_t channels = wave.channels.size();
        // Powers of two for every integer wave, so that the division is exact.
        const double scale = wave.fullScale;
        for (std::size_t c = 0; c < channels; ++c) {
            const float* src = wave.channels[c].data() + m_position;
            // In stereo with 20 frames written, channel 1 starts at out[41] and advances by 2.
            float* dst = out + written * channels + c;
            for (std::size_t i = 0; i < n; ++i) {
                dst[i * channels] = static_cast<float>(static_cast<double>(src[i]) / scale);
            }
        }
        // A piece that continues the last run on the same side lengthens it, even across calls; a
        // wrap or a switch normally starts a new one.
        if (!m_runs.empty() && m_runs.back().side == m_side &&
            m_runs.back().frame + m_runs.back().length == m_position) {
            m_runs.back().length += n;
        } else {
            m_runs.push_back({m_handed, m_position, n, m_side});
            if (m_runs.size() > kRunsKept) {
                m_runs.pop_front();
            }
        }
        m_handed += n;
        m_position += n;
        written += n;
        // Wrapped at once, so that Position names the frame really due next.
        if (m_loop && m_position >= m_loop->end) {
            m_position = m_loop->begin;
        }
    }
    return written;
}

std::optional<CPlaybackController::Heard> CPlaybackController::FrameAt(std::uint64_t handed) const {
    const std::lock_guard lock(m_mutex);
    // The runs are in the order handed out; the one that holds the count is the last that
    // began at or before it.
    auto after = std::upper_bound(m_runs.begin(), m_runs.end(), handed,
                                  [](std::uint64_t h, const Run& r) { return h < r.handed; });
    if (after == m_runs.begin()) {
        return std::nullopt;
    }
    const Run& run = *std::prev(after);
    // With runs of 20 frames from 180 and then 30 from 100, count 25 lies 5 into the second and
    // gives frame 105; count 50 is past it and gives nothing.
    if (handed - run.handed >= run.length) {
        return std::nullopt;
    }
    return Heard{run.side, run.frame + static_cast<std::size_t>(handed - run.handed)};
}

} // namespace kestrin
