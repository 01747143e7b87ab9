#pragma once
// What the listening commands play: an input and an output wave, the frame to play next,
// which of the two is playing and the range that loops. An audio output pulls frames from
// Fill; the commands start, switch, loop and stop between the pulls.
//
// - Play values are sample / fullScale as float, interleaved, the wave's channel count; a
//   float holds them exactly for every integer wave of up to 24 bits.
// - Switching changes the wave and keeps the position: the frame after the last one handed
//   out of the one wave is the next one handed out of the other.
// - While a loop range [begin, end) is set, a position outside it goes to begin, and end
//   wraps to begin; without one, the end of the playing wave ends the playing (Fill hands
//   out fewer frames, then none) and Ended() becomes true.
// - FrameAt maps a count of frames handed out since Start back to the wave's frame, so that
//   a cursor can show the frame being heard, however often the playing wrapped or switched.
//
// The two waves must have the same rate and channel count (SetWaves refuses others); their
// lengths may differ, a position past the shorter one's end ending the playing there.
// Every member may be called from any thread: one lock guards the state.

#include "SoundWave.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace kestrin {

enum class PlaySide { Input, Output };

struct PlayRange {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last frame
};

class CPlaybackController {
public:
    // The waves to play; stops any playing. Returns the reason when they cannot be played
    // together (empty, no rate, different rates or channel counts), empty when they can; a
    // refused pair leaves nothing to play.
    std::string SetWaves(SoundWave input, SoundWave output);
    bool HasWaves() const;
    int Rate() const;
    int Channels() const;
    // The frames of the wave of the side.
    std::size_t Frames(PlaySide side) const;

    // Plays the side from the frame (with a loop set, a frame outside it starts at its
    // begin). False, nothing changed, without waves or at or past the wave's end.
    bool Start(PlaySide side, std::size_t frame);
    void Stop();
    // The other wave, or the named one, from the position as it is.
    void Switch();
    void Select(PlaySide side);
    // Sets or clears the loop; a range that is empty or begins at or past the end of the
    // shorter wave clears it, one that ends past it is cut there.
    void SetLoop(std::optional<PlayRange> range);

    std::optional<PlayRange> Loop() const;
    PlaySide Side() const;
    // Started, not stopped, and frames left to hand out.
    bool Playing() const;
    // The last Start handed out every frame up to the end of its wave (no loop).
    bool Ended() const;
    // The frame Fill hands out next.
    std::size_t Position() const;
    // Frames handed out since the last Start.
    std::uint64_t Handed() const;

    // Writes up to `frames` frames (frames x Channels() floats) into out and returns how
    // many it wrote: fewer only at the end of the wave or when not playing.
    std::size_t Fill(float* out, std::size_t frames);

    // The wave's frame that was handed out as frame `handed` (counted from 0 at Start) and
    // the side it came from; empty before anything was handed out, past what was, or when
    // it is older than the runs kept (kRunsKept pieces between wraps and switches).
    struct Heard {
        PlaySide side = PlaySide::Input;
        std::size_t frame = 0;
    };
    std::optional<Heard> FrameAt(std::uint64_t handed) const;

    static constexpr std::size_t kRunsKept = 4096;

private:
    const SoundWave& WaveOf(PlaySide side) const;
    std::size_t FramesLocked(PlaySide side) const;
    void KeepInLoop();

    struct Run {
        std::uint64_t handed = 0; // the count of frames handed out before the run
        std::size_t frame = 0;    // its first frame in the wave
        std::size_t length = 0;
        PlaySide side = PlaySide::Input;
    };

    mutable std::mutex m_mutex;
    SoundWave m_input;
    SoundWave m_output;
    bool m_hasWaves = false;
    PlaySide m_side = PlaySide::Input;
    std::size_t m_position = 0;
    std::optional<PlayRange> m_loop;
    bool m_playing = false;
    bool m_ended = false;
    std::uint64_t m_handed = 0;
    std::deque<Run> m_runs;
};

} // namespace kestrin
