#pragma once
// The outcome of reading a wave: of its header alone (WaveHeader.h) or of the whole file
// into the analysis state (CAnalysisState::ReadWave). The same statuses and messages on
// either road.

#include <string>

namespace kestrin {

// Outcome of reading a WAV file. Anything but Ok leaves the whole state as it was: the
// previous wave, its header fields, m_fs, m_fMax, the wave-chart scale and the flags.
enum class WaveStatus {
    Ok,
    CannotOpen,  // the path could not be opened for reading
    ReadError,   // the system reported an error while reading
    NoDataChunk, // the file ends before a "data" chunk
    BadLayout,   // the header gives no usable layout: channels < 1, bits < 8 or > 64
    NotPcm,      // the samples are not little-endian integer PCM: a format code other than
                 // PCM or extensible PCM, or a big-endian RIFX file
    Unsupported, // more than two channels, bits other than 8 and 16, or 2 GiB of data or more
    OutOfMemory  // the sample arrays could not be allocated
};

struct WaveReadResult {
    WaveStatus status = WaveStatus::Ok;
    std::string message; // empty for Ok; otherwise "PATH: cause" (FileMessage.h)
    bool Ok() const { return status == WaveStatus::Ok; }
};

} // namespace kestrin
