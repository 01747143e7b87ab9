/*
 * Filters one wave into one output and words the outcome for the user. FilterOneFile refuses an
 * output that is the input, opens the input behind a replay buffer, and lets either the WAV stream
 * or the libsndfile road take it; the buffer is what lets the second road start again at the first
 * byte. On the WAV road the output is opened only once the header is accepted, and the result
 * becomes ok only after Commit. The remaining functions turn the counted samples into warnings and
 * name=value lines.
 */
#include "FilterOneFile.h"

#include "ByteSource.h"
#include "CliCommon.h"
#include "FileMessage.h"
#include "FilterSoundFile.h"
#include "OutputClash.h"
#include "ReplacingFileSink.h"
#include "ReplayByteSource.h"
#include "WaveFilterStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace kestrin::cli {

int LoadFilterCoefficients(const std::string& path, std::optional<CoeffFormat> from,
                           std::optional<double> fs, CascadeCoefficients& out) {
    // out is assigned only on success; on a failure the caller's coefficients stay as they were.
    CoefficientArg read;
    if (const int rc = ReadCoefficientArgOrFail(path, from, fs, read); rc != kExitOk) {
        return rc;
    }
    const Cascade cascade = read.InUse();
    out = CascadeCoefficients::Of(cascade.Sections());
    return kExitOk;
}

std::string OutputIsInput(const std::string& inPath, const std::string& outPath) {
    if (!LandsOnInput(inPath, outPath)) {
        return {};
    }
    const std::string inName =
        inPath == "-" ? std::string(kStandardInputName) : "the input " + inPath;
    const std::string outName = outPath == "-" ? std::string(kStandardOutputName) : outPath;
    // The stream reads while it writes: the input would be gone once the output took its
    // place (or, for standard output, be written over while it is read).
    return FileMessage(outName, "is the same file as " + inName +
                                    ", which it would replace; write the output to another file");
}

FilterFileResult FilterOneFile(const CascadeCoefficients& coeffs, const std::string& inPath,
                               const std::string& outPath, const SoundRoadOptions* sound) {
    FilterFileResult result;
    const bool fromStdin = inPath == "-";
    const std::string inName = fromStdin ? std::string(kStandardInputName) : inPath;
    result.output = outPath == "-" ? std::string(kStandardOutputName) : outPath;
    if (std::string same = OutputIsInput(inPath, outPath); !same.empty()) {
        result.refused = true;
        result.message = std::move(same);
        return result;
    }

    // Cleared so that a failed open that sets no errno is not reported with an older error. It is
    // copied right after the failure, before building the message can change it.
    errno = 0;
    std::unique_ptr<CFileByteSource> source =
        fromStdin ? CFileByteSource::OpenStandardInput() : CFileByteSource::Open(inPath);
    if (!source) {
        const int err = errno;
        result.message = CannotOpenMessage(inName, err);
        return result;
    }
    // The WAV road first; libsndfile's for what it turns down as not its own.
    CReplayByteSource replay(*source);
    // Stands in for a null sound; it has to live as long as the reference bound to it below.
    const SoundRoadOptions none;
    const SoundRoadOptions& options = sound != nullptr ? *sound : none;
    // No refusal is passed along here, as the WAV road has not been tried; the null tells
    // FilterSoundFile so.
    if (!options.asked && GoesStraightToSound(replay)) {
        return FilterSoundFile(coeffs, replay, inName, outPath, options, nullptr);
    }
    if (options.asked) {
        return FilterSoundFile(coeffs, replay, inName, outPath, options, nullptr);
    }
    CWaveFilterStream stream;
    if (const WaveReadResult r = stream.Open(replay, inName); !r.Ok()) {
        // The decision needs the refusal, the channel count the stream had read by then, and the
        // bytes recorded so far, so it has to come before the rewind.
        if (SoundRoadTakes(r, stream.Format().channels, replay.Prefix())) {
            if (replay.Rewind()) {
                return FilterSoundFile(coeffs, replay, inName, outPath, options, &r);
            }
            // The header walk went further than the replay keeps: a file is opened again.
            if (!fromStdin && IsRegularFile(inPath)) {
                // Opening again is possible only for a regular file: what was taken from standard
                // input or a pipe cannot be read a second time. again must outlive fresh, which
                // reads from it.
                if (std::unique_ptr<CFileByteSource> again = CFileByteSource::Open(inPath)) {
                    CReplayByteSource fresh(*again);
                    return FilterSoundFile(coeffs, fresh, inName, outPath, options, &r);
                }
            }
        }
        // Reached when the other road does not take the file, or when there is no way back to its
        // first byte; the WAV road's own reason is then reported.
        result.message = r.message;
        return result;
    }
    // Nothing below rewinds, so what is read from here on needs no copy.
    replay.StopRecording();

    // Opened only now, so an input with an unusable header leaves an existing output untouched.
    CReplacingFileSink::OpenResult opened = outPath == "-"
                                                ? CReplacingFileSink::OpenStandardOutput()
                                                : CReplacingFileSink::Open(outPath);
    if (!opened.sink) {
        result.message = FileMessage(result.output, "cannot write: " + opened.error);
        return result;
    }
    const WaveStreamResult r = stream.Run(coeffs, *opened.sink, result.output);
    if (!r.ok) {
        result.message = r.message; // the sink removes its unfinished file
        return result;
    }
    // A write error may show only here, so ok and the statistics are set after it.
    if (!opened.sink->Commit()) {
        result.message =
            FileMessage(result.output, "cannot write: " + opened.sink->FailureReason());
        return result;
    }
    result.ok = true;
    result.stats = r.stats;
    return result;
}

// An empty string means there is nothing to warn about. With clipped = 3 and nan = 1 the reason
// reads "3 samples clipped, 1 sample NaN, written as 0".
std::string ClipWarning(const std::string& output, const ClipStatistics& stats) {
    if (stats.clipped == 0 && stats.nan == 0) {
        return {};
    }
    const auto count = [](std::uint64_t n, const char* what) {
        return std::to_string(n) + (n == 1 ? " sample " : " samples ") + what;
    };
    std::string why;
    if (stats.clipped > 0) {
        why = count(stats.clipped, "clipped");
    }
    if (stats.nan > 0) {
        why += (why.empty() ? "" : ", ") + count(stats.nan, "NaN, written as 0");
    }
    return FileMessage(output, why);
}

std::string StatisticsLines(const FilterFileResult& result) {
    // Picks the ClipStatistics overload, so this is no recursion. The over line follows for each
    // file of the sound road, even when the count is 0.
    std::string lines = StatisticsLines(result.stats);
    if (result.soundRoad) {
        lines += "over=" + std::to_string(result.overFull) + "\n";
    }
    return lines;
}

// Joins up to three reasons into one line; whichever comes first brings the output's name through
// FileMessage, and later ones follow after a comma. A float output with nan = 2, overFull = 12 and
// nothing clipped gets "2 samples NaN, 12 samples past full scale (floats, not clipped)" after its
// name.
std::string FilterWarning(const FilterFileResult& result) {
    ClipStatistics counted = result.stats;
    if (result.floatOutput) {
        counted.nan = 0; // floats keep their NaN: told below, not as written as 0
    }
    std::string warning = ClipWarning(result.output, counted);
    if (result.floatOutput && result.stats.nan > 0) {
        const std::string nan = std::to_string(result.stats.nan) +
                                (result.stats.nan == 1 ? " sample" : " samples") + " NaN";
        warning = warning.empty() ? FileMessage(result.output, nan) : warning + ", " + nan;
    }
    if (result.overFull > 0) {
        const std::string over = std::to_string(result.overFull) +
                                 (result.overFull == 1 ? " sample" : " samples") +
                                 " past full scale (floats, not clipped)";
        warning = warning.empty() ? FileMessage(result.output, over) : warning + ", " + over;
    }
    return warning;
}

std::string StatisticsLines(const ClipStatistics& stats) {
    return "frames=" + std::to_string(stats.frames) + "\nclipped=" + std::to_string(stats.clipped) +
           "\nnan=" + std::to_string(stats.nan) + "\npeak=" + FormatDouble(stats.peak) + "\n";
}

} // namespace kestrin::cli
