#pragma once
// A sound file that libsndfile reads, for the window: read whole into a SoundWave (every
// channel, in the file's units, SoundFileFormat.h), and written filtered in its own format.
//
// The window writes what `kestrin-cli filter COEFF IN OUT` writes for the same file without
// options: the output format ResolveOutputFormat picks for the input (its container and
// encoding where they can be written), the filtering of FilterSoundStream, the bytes through
// the one replacing sink. What it shows and plays as the output is that very file, decoded
// again (FilteredSoundWave): the samples as written, with their rounding and clipping.
//
// The file is read from its path each time: the window keeps the samples as float for its
// pictures and its player (SoundWave.h), never to write from.

#include "CascadeKernel.h"
#include "SampleQuantizer.h"
#include "SoundFileFormat.h"
#include "SoundWave.h"
#include "WaveReadResult.h"
#include "WaveSummary.h"

#include <string>
#include <vector>

namespace kestrin {

struct SoundWaveRead {
    bool ok = false;
    std::string message; // "NAME: reason" when not ok
    SoundWave wave;
    SoundFileFormat format; // as the file states it (frames: those read)
    // The summary of each of wave's channels (WaveSummary.h), built block by block as the
    // frames were decoded, for the wave view (CAnalysisViews::SetWaves). Empty when not ok.
    std::vector<CWaveSummary> summaries;
};

// Reads the file libsndfile reads at path whole. described: the WAV road's refusal of the
// file, whose words a RIFF file that libsndfile cannot read either keeps (NoReaderMessage,
// SoundRoad.h); nullptr where the WAV road did not look.
SoundWaveRead ReadSoundWaveFile(const std::string& path, const WaveReadResult* described);

struct SoundWriteResult {
    bool ok = false;
    bool inputFailed = false; // the input could not be read again, or its format not written
    std::string message;      // "NAME: reason" when not ok
    SoundStatistics stats;    // when ok
};

// Filters the file at inPath through the cascade into outPath (through CReplacingFileSink:
// the path keeps what it held unless the whole file was written), in the input's format as
// the command line chooses it by default. outName names the output in messages.
SoundWriteResult WriteFilteredSoundFile(const std::string& inPath,
                                        const CascadeCoefficients& cascade,
                                        const std::string& outPath);

// The same filtering into memory, decoded again: the samples the file at outPath would hold.
SoundWaveRead FilteredSoundWave(const std::string& inPath, const CascadeCoefficients& cascade);

} // namespace kestrin
