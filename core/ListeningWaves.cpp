/*
 * Turns a state's input arrays, or the bytes of a wave file, into a wave to play. The output takes
 * the longer path: it is written to memory, read back into a second state, and converted by the
 * same function as the input. A failure at any step comes back as a reason.
 */
#include "ListeningWaves.h"

#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "WaveWriteResult.h"

#include <cstddef>

namespace kestrin {

ListeningWave InputListeningWave(const CAnalysisState& state, const std::string& name) {
    ListeningWave r;
    if (state.m_bWaveLoaded != 1 || state.m_bInAlloc != 1) {
        r.reason = "no wave has been read";
        return r;
    }
    const int channels = state.m_nChannels;
    const int bytes = state.m_nBytesPerSample;
    if (channels < 1 || channels > 2 || bytes < 1 || bytes > 2) {
        r.reason = "the wave's layout cannot be played";
        return r;
    }
    SoundWave& w = r.wave;
    w.name = name;
    w.samplesPerSec = state.m_nSamplesPerSec;
    // The arrays hold integers of the samples' bytes, whatever bits the header names.
    w.bitsPerSample = 8 * bytes;
    w.fullScale = bytes == 1 ? 128.0 : 32768.0;
    w.formatName = bytes == 1 ? "wav pcm8" : "wav pcm16";
    const auto frames = static_cast<std::size_t>(state.m_nSampleCount);
    const CSampleArray* arrays[2] = {&state.m_pInL, &state.m_pInR};
    w.channels.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const CSampleArray& a = *arrays[c];
        std::vector<float>& dst = w.channels[static_cast<std::size_t>(c)];
        // The new elements are zero, so a channel whose array is shorter than the frame count ends
        // in silence. Samples are copied unscaled; fullScale carries their range.
        dst.resize(frames);
        for (std::size_t i = 0; i < frames && i < a.size(); ++i) {
            dst[i] = static_cast<float>(a[i]);
        }
    }
    r.ok = true;
    return r;
}

ListeningWave OutputListeningWave(CAnalysisState& state, const std::string& name) {
    if (state.m_bWaveLoaded != 1) {
        return {false, {}, "no wave has been read"};
    }
    CMemoryByteSink sink;
    const WaveWriteResult written = state.WriteWave(sink, name);
    // The writer's own message becomes the reason, so only the loaded flag is tested beforehand.
    if (!written.Ok()) {
        return {false, {}, written.message};
    }
    return ListeningWaveOfBytes(sink.Bytes(), name);
}

ListeningWave ListeningWaveOfBytes(const std::string& bytes, const std::string& name) {
    // A separate state receives the file, which leaves the caller's arrays alone. It may end with
    // this call because the samples are copied into the returned wave.
    CAnalysisState file;
    CMemoryByteSource source(bytes);
    const WaveReadResult read = file.ReadWave(source, name);
    if (!read.Ok()) {
        return {false, {}, read.message};
    }
    return InputListeningWave(file, name);
}

} // namespace kestrin
