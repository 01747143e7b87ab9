#pragma once
// kestrin-cli's road for the sound files that the WAV reader does not take: 24- and 32-bit
// integer and float WAV, more than two channels, RF64, W64, AIFF, FLAC and what else
// libsndfile reads (audio/). FilterOneFile tries the WAV road first and comes here only for
// a file that road turns down for its format, width or channel count, or for a container
// that is not RIFF WAVE at all (SoundRoadTakes); every other refusal stands. With any of the
// options below asked for, every input comes here.

#include "FilterOneFile.h"
#include "ReplayByteSource.h"
#include "SoundFilterStream.h"
#include "WaveReadResult.h"

#include <string>

namespace kestrin::cli {

struct SoundRoadOptions {
    SoundFilterOptions filter;
    bool asked = false; // an option of this road was given: every input takes it
};

// Whether a refusal of the WAV road (of the header, or of the whole Open: parsed is the
// format the stream read, channels 0 when its header was refused) hands the file over;
// prefix: the input's first bytes (CReplayByteSource::Prefix).
bool SoundRoadTakes(const WaveReadResult& refusal, int parsedChannels, const std::string& prefix);

// Whether an input of unknown length (a pipe) goes to libsndfile before the WAV road looks at
// it: its first bytes are the mark of another container that libsndfile reads (FLAC, AIFF,
// RF64, W64, Ogg, CAF, AU ...), and the WAV header walk finds no "data" chunk in as much of
// it as the replay keeps (the walk would read on far into it, past what can be replayed).
// The source is rewound to its start.
bool GoesStraightToSound(CReplayByteSource& source);

// Whether the path names a regular file (which can be opened again from its start).
bool IsRegularFile(const std::string& path);

// Filters the file the source holds from its first byte (a source that can rewind to it) into
// outPath ("-": standard output). described: the WAV road's refusal, if it refused; it stands where
// libsndfile cannot read the file either and the file is RIFF, and is told beside libsndfile's
// words for a file that is not.
FilterFileResult FilterSoundFile(const CascadeCoefficients& coeffs, CReplayByteSource& source,
                                 const std::string& inName, const std::string& outPath,
                                 const SoundRoadOptions& options, const WaveReadResult* described);

// The message for a file no reader takes: the WAV road's own for a RIFF file; for any other
// the bytes it starts with, and libsndfile's reason.
std::string NoReaderMessage(const WaveReadResult& described, const std::string& soundReason,
                            const std::string& firstBytes, const std::string& name);

// `info` for a file libsndfile reads: container, sample_format, channels, samples_per_sec,
// frames (counted by reading where the header does not say), one name=value a line.
int SoundFileInfo(CReplayByteSource& source, const std::string& name,
                  const WaveReadResult& described);

} // namespace kestrin::cli
