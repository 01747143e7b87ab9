#pragma once
// The filtering of one wave file into another, the one place where kestrin-cli filters a
// file: the single form `filter COEFF IN OUT` and every file of a batch come through here.
//
// The coefficients are read once (LoadFilterCoefficients) and shared, read-only, by any
// number of calls; each call keeps its own stream, so calls may run on separate threads.

#include "CascadeKernel.h"
#include "ClipStatistics.h"
#include "CoefficientArg.h"
#include "CoefficientReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::cli {

// Reads the coefficient file ("-": standard input) as CoefficientArg.h says (the window's
// loader for a Kestrin file, else the format given or recognised), up to
// Cascade::kMaxSections sections, and prints its warnings on standard error. Returns
// kExitOk with the sections in out, or the exit status of the failure it printed.
int LoadFilterCoefficients(const std::string& path, std::optional<CoeffFormat> from,
                           std::optional<double> fs, CascadeCoefficients& out);

struct FilterFileResult {
    bool ok = false;
    bool refused = false;   // the command line asks for what must not be done (status 2)
    std::string message;    // empty when ok; otherwise "FILE: reason", FILE the input or the output
    std::string output;     // the output's name in messages: the path, or "standard output"
    ClipStatistics stats;   // when ok
    bool soundRoad = false; // filtered through libsndfile (FilterSoundFile.h)
    bool floatOutput = false;   // of those: written as floats, which are not clipped
    std::uint64_t overFull = 0; // of those: samples past full scale, written as they are
};

struct SoundRoadOptions; // FilterSoundFile.h

// Streams the wave at inPath through the cascade into outPath (CWaveFilterStream): byte for
// byte what the window's read, repaint and write commands would make of a file the window
// can read, in memory that does not grow with the wave. "-" is standard input (as IN) or
// standard output (as OUT). A file output is replaced only when complete (CReplacingFileSink);
// standard output is written as the wave goes. An output that is the input itself is refused
// (OutputIsInput) before anything is read or written.
// A file the WAV road turns down for its format, width or channels, or that is not RIFF WAVE,
// goes to libsndfile's road (FilterSoundFile.h), and so does every file when sound options
// are given.
FilterFileResult FilterOneFile(const CascadeCoefficients& coeffs, const std::string& inPath,
                               const std::string& outPath, const SoundRoadOptions* sound = nullptr);

// "OUT: is the same file as the input IN; ..." when writing the output (a path, or standard
// output for "-") would replace, or overwrite, the very file the input (a path, or standard
// input for "-") reads (LandsOnInput: also through a link, or a name the folder takes for the
// input's). Empty otherwise.
std::string OutputIsInput(const std::string& inPath, const std::string& outPath);

// The one warning line for a wave the clip changed, "OUT: 3514 samples clipped" (with the NaN
// samples written as 0 after it), or nothing when it changed none.
std::string ClipWarning(const std::string& output, const ClipStatistics& stats);

// The statistics as name=value lines: frames, clipped, nan, peak; for a file of libsndfile's
// road also over (samples past full scale).
std::string StatisticsLines(const ClipStatistics& stats);
std::string StatisticsLines(const FilterFileResult& result);

// The warning for a file of either road: ClipWarning, and for float outputs the samples past
// full scale, "OUT: 12 samples past full scale (floats, not clipped)".
std::string FilterWarning(const FilterFileResult& result);

} // namespace kestrin::cli
