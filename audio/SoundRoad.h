#pragma once
// Which reader takes a wave file: the WAV road (the 8- and 16-bit PCM WAV reader and writer of
// core/, bit for bit) or libsndfile's (SoundFileReader.h), and what a file that neither takes
// is told. One decision for `kestrin-cli filter`, `kestrin-cli info` and the window's read,
// so that they never disagree on a file.
//
// The WAV road goes first. It hands a file over only when it turns the file down for what
// libsndfile reads and it does not: a format that is not little-endian integer PCM, a width
// other than 8 and 16 bits or more than two channels (stated by the header), or a container
// that is not RIFF WAVE with its fmt chunk first. Every other refusal stands (a RIFF WAVE file
// cut short, a 2 GiB data chunk, a read error ...).

#include "ReplayByteSource.h"
#include "WaveReadResult.h"

#include <string>

namespace kestrin {

// Whether a refusal of the WAV road (of the header, or of the whole Open: parsedChannels is
// the format the stream read, 0 when its header was refused) hands the file over; prefix: the
// input's first bytes (CReplayByteSource::Prefix).
bool SoundRoadTakes(const WaveReadResult& refusal, int parsedChannels, const std::string& prefix);

// Whether an input of unknown length (a pipe) goes to libsndfile before the WAV road looks at
// it: its first bytes are the mark of another container that libsndfile reads (FLAC, AIFF,
// RF64, W64, Ogg, CAF, AU ...), and the WAV header walk finds no "data" chunk in as much of
// it as the replay keeps (the walk would read on far into it, past what can be replayed).
// The source is rewound to its start.
bool GoesStraightToSound(CReplayByteSource& source);

// Whether the path names a regular file (which can be opened again from its start).
bool IsRegularFile(const std::string& path);

// The first n bytes of the input, the source rewound again behind them.
std::string FirstBytes(CReplayByteSource& source, std::size_t n);

// The message for a file no reader takes: the WAV road's own for a RIFF (or RIFX) file; for
// any other the bytes it starts with, and libsndfile's reason.
std::string NoReaderMessage(const WaveReadResult& described, const std::string& soundReason,
                            const std::string& firstBytes, const std::string& name);

// The road of a regular file at a path, by its header as the WAV road walks it: sound when
// libsndfile's road takes it (refusal then holds the WAV road's refusal, for NoReaderMessage),
// otherwise the WAV road, whose reader then gives the file's verdict itself (also for a path
// that cannot be opened). A path that is not a regular file is left to the WAV road.
struct WaveRoadChoice {
    bool sound = false;
    WaveReadResult refusal;
};
WaveRoadChoice ChooseWaveRoad(const std::string& path);

} // namespace kestrin
