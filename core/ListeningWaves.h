#pragma once
// The two waves the listening commands play for a wave the analysis state holds (an 8- or
// 16-bit PCM wave read by its reader):
//
// - the input: the state's input arrays as they are, in their integers, full scale
//   2^(bits - 1) of the samples' bytes (128 for 8-bit, 32768 for 16-bit);
// - the output: exactly what the write command writes. The state's own writer writes the
//   file into memory (CAnalysisState::WriteWave over a CMemoryByteSink, the very bytes the
//   command puts into a file) and the state's own reader reads those bytes back, so that
//   what plays is the file's samples by construction, whatever the clip, the truncation
//   and the header fields as read make of them.
//
// Both take the channels the file has (a mono file gives one). Neither changes the state
// but for the filtering the writer may run (as the write command does).

#include "SoundWave.h"

#include <string>

namespace kestrin {

class CAnalysisState;

struct ListeningWave {
    bool ok = false;
    SoundWave wave;
    std::string reason; // why there is none, in words, when not ok
};

ListeningWave InputListeningWave(const CAnalysisState& state, const std::string& name);
ListeningWave OutputListeningWave(CAnalysisState& state, const std::string& name);

// The wave a canonical 8- or 16-bit PCM WAV file holds, read by the state's reader from
// the bytes; for the output above and for anyone who holds such a file's bytes.
ListeningWave ListeningWaveOfBytes(const std::string& bytes, const std::string& name);

} // namespace kestrin
