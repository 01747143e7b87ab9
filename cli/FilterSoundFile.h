#pragma once
// kestrin-cli's road for the sound files that the WAV reader does not take: 24- and 32-bit
// integer and float WAV, more than two channels, RF64, W64, AIFF, FLAC and what else
// libsndfile reads (audio/). FilterOneFile tries the WAV road first and comes here only for
// a file that road turns down for its format, width or channel count, or for a container
// that is not RIFF WAVE at all (SoundRoadTakes, SoundRoad.h, whose decision the window's read
// shares); every other refusal stands. With any of the options below asked for, every input
// comes here.

#include "FilterOneFile.h"
#include "ReplayByteSource.h"
#include "SoundFilterStream.h"
#include "SoundRoad.h"
#include "WaveReadResult.h"

#include <string>

namespace kestrin::cli {

struct SoundRoadOptions {
    SoundFilterOptions filter;
    bool asked = false; // an option of this road was given: every input takes it
};

// Filters the file the source holds from its first byte (a source that can rewind to it) into
// outPath ("-": standard output). described: the WAV road's refusal, if it refused; it stands where
// libsndfile cannot read the file either and the file is RIFF, and is told beside libsndfile's
// words for a file that is not.
FilterFileResult FilterSoundFile(const CascadeCoefficients& coeffs, CReplayByteSource& source,
                                 const std::string& inName, const std::string& outPath,
                                 const SoundRoadOptions& options, const WaveReadResult* described);

// `info` for a file libsndfile reads: container, sample_format, channels, samples_per_sec,
// frames (counted by reading where the header does not say), one name=value a line.
int SoundFileInfo(CReplayByteSource& source, const std::string& name,
                  const WaveReadResult& described);

} // namespace kestrin::cli
