#pragma once
// Sound out of the default output device: interleaved float frames (full scale 1.0) at a
// rate and a channel count, pulled from a source function as the device needs them, so
// that whoever fills them can switch what they hold, loop or stop at any frame. The only
// place that names Qt Multimedia.
//
// The device takes the samples as they are: float frames at the wave's own rate, volume
// 1.0, nothing converted on the program's side (a sound server may still convert to what
// its device takes).
//
// Use from the thread that runs the event loop (the window's): the pulls, the tick and the
// end are called on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestrin {

class CAudioOutput {
public:
    // Writes up to `frames` frames into out (frames x channels floats) and returns how many
    // it wrote; fewer than asked means the source has run dry: the device plays what it
    // holds and the output then ends.
    using Pull = std::function<std::size_t(float* out, std::size_t frames)>;

    CAudioOutput();
    ~CAudioOutput();
    CAudioOutput(const CAudioOutput&) = delete;
    CAudioOutput& operator=(const CAudioOutput&) = delete;

    // Starts playing on the default output device; a playing output is stopped first.
    // Returns empty when it plays, otherwise why it cannot (no device, a format the device
    // refuses, a device that fails to start), in words.
    std::string Start(int rate, int channels, Pull pull);
    // Stops at once; what the device still holds is dropped. Calls neither callback.
    void Stop();
    // Between a successful Start and Stop or the end.
    bool Active() const;

    // Frames pulled from the source since Start.
    std::uint64_t PulledFrames() const;
    // Frames the device has played since Start, as far as it tells: at most PulledFrames.
    std::uint64_t PlayedFrames() const;

    // Called once the source has run dry and the device has played its last frame (the
    // output is then no longer active), or when the device fails while playing.
    void OnFinished(std::function<void()> finished);
    // Called about every kTickMs while active, for a cursor.
    void OnTick(std::function<void()> tick);
    static constexpr int kTickMs = 40;

    // The reason the last playing ended early (the device failed), empty otherwise.
    std::string FailureReason() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Whether any output of this process has asked for the sound system. Its engine's
// connection is torn down by a static destructor of Qt Multimedia while the sound
// library's own thread may still dispatch, which can abort a process at its exit; a
// program that has played ends without those destructors (KestrinMain.cpp).
bool SoundSystemWasOpened();

} // namespace kestrin
