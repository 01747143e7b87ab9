#pragma once
// The outcome of writing a filtered wave, from the analysis state (CAnalysisState::WriteWave)
// or as a stream (WaveFilterStream.h).

#include <string>

namespace kestrin {

// Outcome of writing the filtered wave. Anything but Ok leaves the file that stood at the
// path as it was.
enum class WriteStatus {
    Ok,
    CannotOpen,     // the path cannot be opened for writing (or is read-only); nothing was written
    WriteFailed,    // writing or closing failed; the file that stood at the path is intact
    NothingToWrite, // no wave has been read, or its filtering ran out of memory
    Unsupported     // the wave's layout cannot be written faithfully
};

struct WaveWriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::string message; // empty for Ok; otherwise "PATH: cannot write: cause" (FileMessage.h)
    bool Ok() const { return status == WriteStatus::Ok; }
};

} // namespace kestrin
